/*
 * Turns the host text of a URL into its serialised form and tells which kind it is. Bracketed text
 * goes to the IPv6 parser and writer. Other text is percent-decoded, lower-cased or sent through
 * IDNA, and checked for forbidden characters; only then is it tested for an IPv4 address, so that
 * escaped or mapped digits are recognised too. Results are appended to the caller's string, which
 * is cut back to its old length on failure.
 */
#include "web/url_host.hpp"

#include <array>
#include <cstdint>
#include <optional>

#include "web/percent_decode.hpp"
#include "web/unicode_text.hpp"
#include "web/url_idna.hpp"
#include "web/url_percent.hpp"

namespace sondo {
namespace {

using url_detail::hex_value;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// ---- IPv4 -----------------------------------------------------------------

// One dotted part: decimal, "0x" hex or "0" octal. Values past 2^32 are
// clamped; the caller rejects them anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    int radix = 10;
    // The prefix is removed before the digits are read, so "0x" alone has no digits left and
    // counts as 0. "010" is octal 8, and "08" fails because 8 is not an octal digit.
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        radix = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        radix = 8;
        part.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (char c : part) {
        int digit = -1;
        if (radix == 16) {
            digit = hex_value(c);
        } else if (is_digit(c) && c - '0' < radix) {
            digit = c - '0';
        }
        if (digit < 0) return std::nullopt;
        value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
        if (value > 0xFFFFFFFFull) value = 0x100000000ull;  // keeps the clamp from overflowing
    }
    return value;
}

bool ends_in_a_number(std::string_view host) {
    if (!host.empty() && host.back() == '.') {
        host.remove_suffix(1);
        // A lone "." is one item, not a number.
        if (host.empty()) return false;
    }
    const std::size_t dot = host.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (last.empty()) return false;
    bool all_digits = true;
    for (char c : last) all_digits = all_digits && is_digit(c);
    if (all_digits) return true;
    return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view host) {
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    std::array<std::uint64_t, 4> numbers{};
    std::size_t count = 0;
    while (true) {
        const std::size_t dot = host.find('.');
        const std::string_view part = host.substr(0, dot);
        // A fifth part is refused before it could be written past the end of numbers.
        if (count == 4) return std::nullopt;
        const auto number = parse_ipv4_number(part);
        if (!number) return std::nullopt;
        numbers[count++] = *number;
        if (dot == std::string_view::npos) break;
        host.remove_prefix(dot + 1);
    }
    // Every part but the last stands for exactly one byte.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) return std::nullopt;
    }
    // The last part fills all the bytes the others leave. "127.1" has two parts, so the last may
    // be up to 2^24 - 1, and the result is (127 << 24) + 1, or 127.0.0.1. With a single part the
    // limit is 2^32, which is also the clamp value, so clamped numbers fail here.
    const std::uint64_t limit = 1ull << (8 * (5 - count));
    if (numbers[count - 1] >= limit) return std::nullopt;
    std::uint64_t address = numbers[count - 1];
    for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(address);
}

void append_ipv4(std::string& out, std::uint32_t address) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift != 0) out += '.';
    }
}

// ---- IPv6 -----------------------------------------------------------------

using Ipv6Pieces = std::array<std::uint16_t, 8>;

// Fills the pieces from left to right; piece is the next index to write. compress holds the index
// just after the "::", and the pieces written from there on are moved to the end once the total is
// known.
std::optional<Ipv6Pieces> parse_ipv6(std::string_view input) {
    Ipv6Pieces address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    const std::size_t n = input.size();
    // Reading past the end gives a NUL, so the two tests below need no length checks.
    auto at = [&](std::size_t i) { return i < n ? input[i] : '\0'; };

    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        // The "::" takes up one piece itself, which stays zero.
        compress = ++piece;
    }
    while (p < n) {
        if (piece == 8) return std::nullopt;
        // The colon that ends a piece is consumed together with that piece, so a colon found here
        // is the second one of a "::". A second "::" is refused because the split of zeros would
        // be ambiguous.
        if (input[p] == ':') {
            if (compress) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // Stops after four digits; a fifth is neither ':' nor '.' and is refused below.
        while (length < 4 && p < n && hex_value(input[p]) >= 0) {
            value = value * 16 + static_cast<unsigned>(hex_value(input[p]));
            ++p;
            ++length;
        }
        if (p < n && input[p] == '.') {
            // An IPv4 address in the last two pieces.
            if (length == 0) return std::nullopt;
            // These digits were read as hexadecimal, so go back and read them again as decimal.
            p -= length;
            // The dotted form needs two free pieces, so it can start at index 6 at the latest.
            if (piece > 6) return std::nullopt;
            std::size_t numbers_seen = 0;
            while (p < n) {
                // -1 means no digit yet, which tells a leading zero, refused below, from a plain
                // 0.
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (input[p] == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return std::nullopt;
                    }
                }
                if (p >= n || !is_digit(input[p])) return std::nullopt;
                while (p < n && is_digit(input[p])) {
                    const int number = input[p] - '0';
                    if (ipv4_piece == -1) {
                        ipv4_piece = number;
                    } else if (ipv4_piece == 0) {
                        return std::nullopt;
                    } else {
                        ipv4_piece = ipv4_piece * 10 + number;
                    }
                    // Tested after each digit, so a long run of digits cannot overflow the int.
                    if (ipv4_piece > 255) return std::nullopt;
                    ++p;
                }
                // Two numbers share a piece: 192.0 becomes 192 * 0x100 + 0 = 0xC000. The index
                // moves on after the second and the fourth.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        if (p < n && input[p] == ':') {
            ++p;
            // A single colon must be followed by something; "1:" is refused.
            if (p >= n) return std::nullopt;
        } else if (p < n) {
            return std::nullopt;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        // Moves the pieces after the "::" to the end, last one first, and leaves zeros in the gap.
        // For "1::2" the pieces are 1, 0, 2 with compress 2 and piece 3, so one swap puts the 2 at
        // index 7.
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        // Without a "::" all eight pieces must be written out.
        return std::nullopt;
    }
    return address;
}

void append_ipv6(std::string& out, const Ipv6Pieces& address) {
    // The first longest run of two or more zero pieces becomes "::".
    std::size_t best_start = 8, best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > best_length) {
            best_start = i;
            best_length = j - i;
        }
        i = j;
    }
    static constexpr char hex[] = "0123456789abcdef";
    out += '[';
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == best_start) {
            // A piece before the run has already written its own ":", so only a run at the very
            // start needs both colons.
            out += i == 0 ? "::" : ":";
            i += best_length - 1;
            continue;
        }
        const unsigned v = address[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (v >> shift) & 0xF;
            // Skips leading zeros, but writes the last digit regardless so that a zero piece reads
            // "0".
            if (digit != 0 || started || shift == 0) {
                out += hex[digit];
                started = true;
            }
        }
        if (i != 7) out += ':';
    }
    out += ']';
}

// ---- domains --------------------------------------------------------------

// What a domain byte asks of the host parser, one bit each.
enum DomainByte : std::uint8_t { forbidden = 1, non_ascii = 2 };

// Built at compile time, so classifying a byte costs one lookup. Upper-case letters get no bit,
// since they are lowered and not refused.
consteval std::array<std::uint8_t, 256> make_domain_byte_table() {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c <= 0x20; ++c) t[c] = forbidden;
    t[0x7F] = forbidden;
    for (char c : std::string_view("#%/:<>?@[\\]^|")) t[static_cast<unsigned char>(c)] = forbidden;
    for (int c = 0x80; c < 0x100; ++c) t[c] = non_ascii;
    return t;
}

constexpr std::array<std::uint8_t, 256> domain_byte = make_domain_byte_table();

// Appends text lower-cased (ASCII letters only) and returns the DomainByte
// bits of all its bytes, in one pass.
unsigned append_ascii_lower(std::string& out, std::string_view text) {
    const std::size_t start = out.size();
    out.resize(start + text.size());
    char* dst = out.data() + start;
    unsigned bits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        bits |= domain_byte[c];
        dst[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    return bits;
}

}  // namespace

std::expected<HostKind, UrlError> append_parsed_host(std::string_view input, std::string& out) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') return std::unexpected(UrlError::invalid_ipv6_address);
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return std::unexpected(UrlError::invalid_ipv6_address);
        append_ipv6(out, *address);
        return HostKind::ipv6;
    }

    const std::size_t start = out.size();
    // Undoes whatever was appended, so the caller's string is unchanged after an error.
    auto fail = [&](UrlError error) {
        out.resize(start);
        return std::unexpected(error);
    };

    // Pure ASCII domains are only lower-cased; anything else goes through IDNA.
    std::string decoded;
    // May point into decoded, which is declared outside the block below so that it lives as long
    // as this view.
    std::string_view domain = input;
    if (domain.find('%') != std::string_view::npos) {
        decoded = percent_decode(domain);
        domain = decoded;
    }
    unsigned bits = append_ascii_lower(out, domain);
    if (bits & non_ascii) {
        // Drops the lower-cased raw bytes, since the IDNA step appends its own result.
        out.resize(start);
        if (!is_valid_utf8(domain) || !append_domain_to_ascii(domain, out)) {
            // Bytes that are not UTF-8 decode to U+FFFD, which IDNA disallows.
            return fail(UrlError::invalid_international_domain_name);
        }
        // Mapping can remove every character, for example when the host is just a soft hyphen.
        if (out.size() == start) return fail(UrlError::invalid_international_domain_name);
        // The old bits describe the text before mapping, which can produce forbidden ASCII: the
        // full-width solidus U+FF0F becomes "/".
        bits = 0;
        for (std::size_t i = start; i < out.size(); ++i) bits |= domain_byte[static_cast<unsigned char>(out[i])];
    }
    if (bits & forbidden) return fail(UrlError::invalid_domain_character);
    const std::string_view ascii_domain(out.data() + start, out.size() - start);
    if (ends_in_a_number(ascii_domain)) {
        // ascii_domain points into out, so the address must be parsed before out is cut back and
        // rewritten.
        const auto address = parse_ipv4(ascii_domain);
        if (!address) return fail(UrlError::invalid_ipv4_address);
        out.resize(start);
        append_ipv4(out, *address);
        return HostKind::ipv4;
    }
    return HostKind::domain;
}

}  // namespace sondo
