/*
 * Checks the user's header, --resolve and --connect-to entries as plain text and finds the entry
 * that applies to a given host and port. Each check returns a message quoting the offending text,
 * or nothing when the entry is usable. The same splitters serve the checks and pinning_of, so both
 * take an entry apart one way. pinning_of itself only splits and compares. No state is kept, and
 * the pieces are views into the caller's strings.
 */
#include "http_client/request_controls.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include <asio/ip/address.hpp>

#include "web/ascii_case.hpp"

namespace sondo {

namespace {

// Spelled out as ASCII ranges, so the answer depends neither on the locale nor on the sign of
// char.
bool is_token_char(char c) {
    static constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           kMarks.find(c) != std::string_view::npos;
}

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative, compare
// below 0x20 and pass for a control character.
bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// The user's text in quotes, control characters written as \xHH so that an
// error line stays one line.
std::string quoted(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "'";
    for (const char c : text) {
        if (!is_control(c)) {
            out += c;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        // The line feed 0x0A becomes \x0A: high half 0, low half 10, which picks 'A'.
        out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
    }
    return out + "'";
}

// A port as libcurl compares it: decimal without leading zeros, 1 to 65535.
bool is_port(std::string_view text) {
    if (text.empty() || text.size() > 5 || text.front() == '0') return false;
    if (!std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return false;
    // At most five digits get here, so stoul cannot throw; 65536 fails here, 0 already at the
    // leading-zero test.
    return std::stoul(std::string(text)) <= 65535;
}

// A numeric address as libcurl reads one: IPv4 dotted quad or IPv6, without
// a zone.
bool is_ip_address(std::string_view text) {
    if (text.empty() || text.find('%') != std::string_view::npos) return false;
    std::error_code error;
    (void)asio::ip::make_address(std::string(text), error);
    return !error;
}

// A host name as written in an entry: an IPv6 address in brackets, or a name
// or IPv4 address with none of the URL's delimiters.
bool is_host(std::string_view text) {
    // ends_with comes first so that a lone "[" never reaches size() - 2, which would wrap around.
    if (text.starts_with('[')) return text.ends_with(']') && is_ip_address(text.substr(1, text.size() - 2));
    if (text.empty()) return false;
    return std::ranges::none_of(
        text, [](char c) { return is_control(c) || std::string_view(" /?#@:[]\\").find(c) != std::string_view::npos; });
}

// Takes the text up to the next colon off `rest` (a bracketed IPv6 address
// whole); nothing when no colon follows.
std::optional<std::string_view> take_field(std::string_view& rest) {
    std::size_t from = 0;
    if (rest.starts_with('[')) {
        // The colon search starts at the closing bracket: "[::1]:443:x" yields "[::1]" and leaves
        // "443:x". When nothing is found, rest stays as it was.
        from = rest.find(']');
        if (from == std::string_view::npos) return std::nullopt;
    }
    const std::size_t colon = rest.find(':', from);
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view field = rest.substr(0, colon);
    rest.remove_prefix(colon + 1);
    return field;
}

struct ResolveEntry {
    std::string_view host, port, addresses;
};

std::optional<ResolveEntry> split_resolve(std::string_view entry) {
    const auto host = take_field(entry);
    if (!host) return std::nullopt;
    const auto port = take_field(entry);
    if (!port) return std::nullopt;
    // What remains is the address list, colons and all: "a.example:443:2001:db8::1" needs no
    // brackets around its IPv6 address.
    return ResolveEntry{*host, *port, entry};
}

struct ConnectToEntry {
    std::string_view host, port, to_host, to_port;
};

std::optional<ConnectToEntry> split_connect_to(std::string_view entry) {
    std::array<std::string_view, 3> fields;
    for (std::string_view& field : fields) {
        const auto taken = take_field(entry);
        if (!taken) return std::nullopt;
        field = *taken;
    }
    // Text after the third colon all lands in to_port, so "a:1:b:2:3" splits, but its "2:3" then
    // fails the port check.
    return ConnectToEntry{fields[0], fields[1], fields[2], entry};
}

}  // namespace

std::string_view header_name(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) return line.substr(0, colon);
    return line.substr(0, line.find(';'));
}

std::optional<std::string> header_problem(std::string_view line) {
    const std::string_view name = header_name(line);
    const bool colon = line.find(':') != std::string_view::npos;
    // True only when the first semicolon is the last character: "Name;" has 4 + 1 = 5 characters,
    // while "Name;x" has 6.
    const bool empty_form = !colon && name.size() + 1 == line.size();  // "Name;"
    if (!colon && !empty_form) {
        return "Value " + quoted(line) +
               " is not a header: write \"Name: value\", \"Name:\" to leave out a header sondo sends, or \"Name;\" "
               "for an empty value";
    }
    if (name.empty()) return "Value " + quoted(line) + " is not a header: its name is empty";
    if (!std::ranges::all_of(name, is_token_char)) {
        return "Value " + quoted(line) + " is not a header: the name " + quoted(name) +
               " may hold only letters, digits and !#$%&'*+-.^_`|~";
    }
    const std::string_view value = line.substr(name.size() + 1);
    // A line break in the value would end this header and start another on an HTTP/1 connection; a
    // tab is legal there.
    if (std::ranges::any_of(value, [](char c) { return is_control(c) && c != '\t'; })) {
        return "Value " + quoted(line) + " is not a header: its value holds a line break or another control character";
    }
    return std::nullopt;
}

std::optional<std::string> resolve_problem(std::string_view entry) {
    const std::string shape = "Value " + quoted(entry) + " is not HOST:PORT:ADDR[,ADDR...]";
    const auto parts = split_resolve(entry);
    if (!parts) return shape;
    if (parts->host != "*" && (!is_host(parts->host) || parts->host.starts_with('['))) {
        return shape + ": " + quoted(parts->host) + " is not a host name";
    }
    if (!is_port(parts->port)) return shape + ": " + quoted(parts->port) + " is not a port (1 to 65535)";
    if (parts->addresses.empty()) return shape + ": no address";
    std::string_view rest = parts->addresses;
    for (;;) {
        const std::size_t comma = rest.find(',');
        std::string_view address = rest.substr(0, comma);
        if (address.size() >= 2 && address.starts_with('[') && address.ends_with(']')) {
            address = address.substr(1, address.size() - 2);
        }
        if (!is_ip_address(address)) return shape + ": " + quoted(rest.substr(0, comma)) + " is not an IP address";
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return std::nullopt;
}

std::optional<std::string> connect_to_problem(std::string_view entry) {
    const std::string shape = "Value " + quoted(entry) + " is not HOST:PORT:HOST2:PORT2";
    const auto parts = split_connect_to(entry);
    if (!parts) return shape;
    // An empty field is allowed; on the left side pinning_of takes it to match any host or port.
    for (const std::string_view host : {parts->host, parts->to_host}) {
        if (!host.empty() && !is_host(host)) return shape + ": " + quoted(host) + " is not a host name";
    }
    for (const std::string_view port : {parts->port, parts->to_port}) {
        if (!port.empty() && !is_port(port)) return shape + ": " + quoted(port) + " is not a port (1 to 65535)";
    }
    return std::nullopt;
}

// Host stands beside the credentials because it names the first origin's site, which a server at
// another origin need not serve.
bool stays_with_first_origin(std::string_view name) {
    return equal_ignoring_ascii_case(name, "Authorization") || equal_ignoring_ascii_case(name, "Cookie") ||
           equal_ignoring_ascii_case(name, "Host");
}

std::optional<std::string> pinning_of(const RequestControls& controls, std::string_view host, std::uint16_t port) {
    const std::string port_text = std::to_string(port);
    // libcurl takes the first --connect-to entry that matches.
    for (const std::string& entry : controls.connect_to) {
        const auto parts = split_connect_to(entry);
        if (!parts) continue;
        if ((parts->host.empty() || equal_ignoring_ascii_case(parts->host, host)) &&
            (parts->port.empty() || parts->port == port_text)) {
            return "--connect-to " + entry;
        }
    }
    // A later --resolve entry for the same name replaces an earlier one; the
    // wildcard is tried last. Addresses are never looked up.
    if (host.starts_with('[') || is_ip_address(host)) return std::nullopt;
    std::optional<std::string> wildcard;
    for (auto it = controls.resolve.rbegin(); it != controls.resolve.rend(); ++it) {
        const auto parts = split_resolve(*it);
        if (!parts || parts->port != port_text) continue;
        if (equal_ignoring_ascii_case(parts->host, host)) return "--resolve " + *it;
        if (parts->host == "*" && !wildcard) wildcard = "--resolve " + *it;
    }
    return wildcard;
}

}  // namespace sondo
