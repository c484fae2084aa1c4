#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace sondo {

// Why a URL did not parse. The first six are the failures an absolute
// http(s) URL can meet; the rest belong to relative references and to
// schemes this program never requests.
enum class UrlError : std::uint8_t {
    empty_host,                         // "empty host"
    invalid_international_domain_name,  // "invalid international domain name"
    invalid_port_number,                // "invalid port number"
    invalid_ipv4_address,               // "invalid IPv4 address"
    invalid_ipv6_address,               // "invalid IPv6 address"
    invalid_domain_character,           // "invalid domain character"
    relative_url_without_base,          // "relative URL without a base"
    unsupported_scheme,                 // "unsupported URL scheme"
    too_long,                           // "URL too long" (4 GiB and more)
};

// The message shown for an error, e.g. "invalid port number".
std::string_view message(UrlError error);

enum class HostKind : std::uint8_t { domain, ipv4, ipv6 };

// Scheme, host and port, compared to tell whether a redirect left the origin.
struct UrlOrigin {
    std::string scheme;                 // "http" or "https"
    std::string host;                   // as Url::host() writes it
    std::optional<std::uint16_t> port;  // absent for the scheme's default port
    friend bool operator==(const UrlOrigin&, const UrlOrigin&) = default;
};

// A parsed http or https URL (WHATWG URL Standard). A plain value: the
// serialised href plus the offsets of its components; the accessors return
// views into the href and are valid as long as the Url lives unchanged.
class Url {
public:
    // An absolute URL. Leading and trailing C0 controls and spaces are
    // ignored, tabs and newlines anywhere are removed, as the standard says;
    // bytes that are not UTF-8 count as U+FFFD.
    // Any scheme other than http or https is refused with unsupported_scheme;
    // a text without a scheme fails with relative_url_without_base.
    static std::expected<Url, UrlError> parse(std::string_view input);

    // A reference (absolute or relative, e.g. a Location header value)
    // resolved against an http(s) base. A result that is not http or https
    // fails with unsupported_scheme.
    static std::expected<Url, UrlError> parse(std::string_view input, const Url& base);

    // The serialisation, credentials included: what the request is sent to.
    std::string_view href() const { return href_; }

    std::string_view scheme() const;    // "http" or "https", no colon
    std::string_view username() const;  // percent-encoded; empty when none
    std::string_view password() const;  // percent-encoded; empty when none
    // "example.org", "192.0.2.1" or "[2001:db8::1]"; domains are ASCII, lower case.
    std::string_view host() const;
    HostKind host_kind() const { return host_kind_; }
    std::optional<std::uint16_t> port() const { return port_; }  // absent for the default port
    std::uint16_t port_or_default() const;                       // 80 or 443 when absent
    std::string_view path() const;                               // always begins with "/"
    // Without the leading "?" / "#"; absent when the URL has none, present and
    // empty for a bare "?" / "#".
    std::optional<std::string_view> query() const;
    std::optional<std::string_view> fragment() const;

    bool has_credentials() const { return host_start_ > scheme_end_ + 3; }

    // The href with a non-empty password written as "***" ("user:***@"):
    // the form for everything shown or written.
    std::string href_masked_password() const;

    // The href with user name and password removed.
    std::string href_without_credentials() const;

    UrlOrigin origin() const;

    friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

private:
    friend class UrlParser;
    Url() = default;

    static constexpr std::uint32_t absent = 0xFFFFFFFFu;

    // href_ = scheme ":" "//" [username [":" password] "@"] host [":" port]
    //         path ["?" query] ["#" fragment]
    std::string href_;
    std::uint32_t scheme_end_ = 0;    // the ":" after the scheme
    std::uint32_t username_end_ = 0;  // end of the user name (== scheme_end_ + 3 when none)
    std::uint32_t host_start_ = 0;    // after "@" or "//"
    std::uint32_t host_end_ = 0;
    std::uint32_t path_start_ = 0;
    std::uint32_t query_start_ = absent;     // the "?"; absent when none
    std::uint32_t fragment_start_ = absent;  // the "#"; absent when none
    std::optional<std::uint16_t> port_;
    HostKind host_kind_ = HostKind::domain;
};

}  // namespace sondo
