// UTF-8 and UTF-16 decoders. Valid UTF-8 is the common case: it is checked
// and copied in one pass, eight bytes at a time over ASCII.

#include <cstdint>
#include <cstring>

#include "web/encoding.hpp"
#include "web/encoding_decoders.hpp"
#include "web/unicode_text.hpp"
#include "web/utf8_sequence.hpp"

namespace sondo {
namespace {

constexpr std::uint64_t high_bits = 0x8080808080808080ULL;

// Copies the longest well-formed prefix of in[0..n) to out and returns its
// length; the prefix ends before the first malformed or cut-short sequence.
// With out == nullptr it only measures.
template <bool copy>
std::size_t copy_valid_prefix(const unsigned char* in, std::size_t n, unsigned char* out) {
    std::size_t i = 0;
    while (i < n) {
        if (in[i] < 0x80) {
            // Sixteen bytes at a time while they are all ASCII, then the rest
            // of the run one by one.
            while (i + 16 <= n) {
                std::uint64_t a;
                std::uint64_t b;
                std::memcpy(&a, in + i, 8);
                std::memcpy(&b, in + i + 8, 8);
                if (((a | b) & high_bits) != 0) break;
                if constexpr (copy) {
                    std::memcpy(out + i, &a, 8);
                    std::memcpy(out + i + 8, &b, 8);
                }
                i += 16;
            }
            while (i < n && in[i] < 0x80) {
                if constexpr (copy) out[i] = in[i];
                ++i;
            }
            continue;
        }
        const std::size_t len = utf8_sequence_length(in + i, n - i);
        if (len == 0) return i;
        if constexpr (copy) std::memcpy(out + i, in + i, len);
        i += len;
    }
    return i;
}

// Bytes the standard's UTF-8 decoder consumes for one error at in[0..n):
// the maximal subpart of a well-formed sequence, at least one byte.
std::size_t maximal_subpart(const unsigned char* in, std::size_t n) {
    const unsigned char b = in[0];
    std::size_t needed = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        needed = 2;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        needed = 3;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return 1;
    }
    std::size_t i = 1;
    while (i <= needed && i < n && in[i] >= lo && in[i] <= hi) {
        lo = 0x80;
        hi = 0xBF;
        ++i;
    }
    return i;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    return copy_valid_prefix<false>(in, bytes.size(), nullptr) == bytes.size();
}

namespace decoders {

void decode_utf8(std::string_view bytes, std::string& out) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t pos = 0;
    for (;;) {
        std::size_t copied = 0;
        const std::size_t base = out.size();
        out.resize_and_overwrite(base + (n - pos), [&](char* p, std::size_t) {
            copied = copy_valid_prefix<true>(in + pos, n - pos, reinterpret_cast<unsigned char*>(p) + base);
            return base + copied;
        });
        pos += copied;
        if (pos == n) return;
        append_replacement(out);
        pos += maximal_subpart(in + pos, n - pos);
    }
}

void decode_utf16(std::string_view bytes, bool big_endian, std::string& out) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    out.reserve(out.size() + n + n / 2);
    Utf8Sink sink(out);
    char16_t lead_surrogate = 0;
    std::size_t i = 0;
    while (i + 1 < n) {
        const char16_t unit = big_endian ? static_cast<char16_t>((in[i] << 8) | in[i + 1])
                                         : static_cast<char16_t>((in[i + 1] << 8) | in[i]);
        i += 2;
        if (lead_surrogate != 0) {
            const char16_t lead = lead_surrogate;
            lead_surrogate = 0;
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                sink.put(0x10000 + ((char32_t{lead} - 0xD800) << 10) + (unit - 0xDC00));
                continue;
            }
            // The unit after a lone lead surrogate is read again on its own.
            sink.put_replacement();
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            lead_surrogate = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            sink.put_replacement();
        } else {
            sink.put(unit);
        }
    }
    // A lone lead surrogate or an odd last byte: one error at the end.
    if (lead_surrogate != 0 || i < n) sink.put_replacement();
}

}  // namespace decoders
}  // namespace sondo
