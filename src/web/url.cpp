#include "web/url.hpp"

namespace sondo {

std::string_view message(UrlError error) {
    switch (error) {
        case UrlError::empty_host: return "empty host";
        case UrlError::invalid_international_domain_name: return "invalid international domain name";
        case UrlError::invalid_port_number: return "invalid port number";
        case UrlError::invalid_ipv4_address: return "invalid IPv4 address";
        case UrlError::invalid_ipv6_address: return "invalid IPv6 address";
        case UrlError::invalid_domain_character: return "invalid domain character";
        case UrlError::relative_url_without_base: return "relative URL without a base";
        case UrlError::unsupported_scheme: return "unsupported URL scheme";
        case UrlError::too_long: return "URL too long";
    }
    // Reached only for a value that is none of the enumerators; having no default lets compilers
    // warn when a new one is not handled.
    return "invalid URL";
}

std::string_view Url::scheme() const { return std::string_view(href_).substr(0, scheme_end_); }

std::string_view Url::username() const {
    // The 3 skips "://".
    return std::string_view(href_).substr(scheme_end_ + 3, username_end_ - (scheme_end_ + 3));
}

std::string_view Url::password() const {
    // "user:pass@": the password sits between the ":" after the user name and the "@".
    if (username_end_ == host_start_ || href_[username_end_] != ':') return {};
    return std::string_view(href_).substr(username_end_ + 1, host_start_ - 1 - (username_end_ + 1));
}

std::string_view Url::host() const { return std::string_view(href_).substr(host_start_, host_end_ - host_start_); }

std::uint16_t Url::port_or_default() const {
    if (port_) return *port_;
    // Only http and https occur, so a scheme length of 5 means https.
    return scheme_end_ == 5 ? 443 : 80;
}

std::string_view Url::path() const {
    // The path runs to whichever comes first: the "?", the "#" or the end of the href.
    const std::uint32_t end = query_start_ != Url::absent      ? query_start_
                              : fragment_start_ != Url::absent ? fragment_start_
                                                               : static_cast<std::uint32_t>(href_.size());
    return std::string_view(href_).substr(path_start_, end - path_start_);
}

std::optional<std::string_view> Url::query() const {
    if (query_start_ == Url::absent) return std::nullopt;
    const std::uint32_t end =
        fragment_start_ != Url::absent ? fragment_start_ : static_cast<std::uint32_t>(href_.size());
    // Both the start and the length leave out the "?", so a bare "?" gives an empty view and not
    // nullopt.
    return std::string_view(href_).substr(query_start_ + 1, end - query_start_ - 1);
}

std::optional<std::string_view> Url::fragment() const {
    if (fragment_start_ == Url::absent) return std::nullopt;
    return std::string_view(href_).substr(fragment_start_ + 1);
}

std::string Url::href_masked_password() const {
    if (password().empty()) return href_;
    std::string masked;
    masked.reserve(href_.size() + 3);
    // Copies up to and including the ":" before the password; the second append resumes at the
    // "@", just before host_start_.
    masked.append(href_, 0, username_end_ + 1);
    masked += "***";
    masked.append(href_, host_start_ - 1);
    return masked;
}

std::string Url::href_without_credentials() const {
    if (!has_credentials()) return href_;
    std::string bare;
    bare.reserve(href_.size());
    bare.append(href_, 0, scheme_end_ + 3);
    bare.append(href_, host_start_);
    return bare;
}

// The origin owns copies of its strings, so it can outlive this Url.
UrlOrigin Url::origin() const { return UrlOrigin{std::string(scheme()), std::string(host()), port_}; }

}  // namespace sondo
