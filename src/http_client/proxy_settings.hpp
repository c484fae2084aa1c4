#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "http_client/variable_lookup.hpp"

namespace sondo {

// One proxy a variable names, read and checked by the program itself so
// that no text of it reaches an output unmasked.
struct ProxyEntry {
    std::string variable;  // where it came from: "HTTP_PROXY", "all_proxy", ...
    std::string url;       // as written, for libcurl; empty means a direct connection
    std::string masked;    // the same with a password written "***"
    std::string password;  // as written; empty when none
    std::string problem;   // why it cannot be used; empty when it can
};

// The proxies the variables ask for, read by the program itself so that
// libcurl's own (different) lookup of the environment never applies.
struct ProxySettings {
    ProxyEntry http;       // for http URLs
    ProxyEntry https;      // for https URLs
    std::string no_proxy;  // libcurl's list syntax: hosts, domains, "*"

    // HTTP_PROXY, HTTPS_PROXY, ALL_PROXY, NO_PROXY, each upper case first,
    // then lower case; an empty value counts as unset. ALL_PROXY serves a
    // scheme without a proxy of its own. HTTP_PROXY (either case) is ignored
    // when REQUEST_METHOD is set: under CGI a request's "Proxy" header
    // arrives as HTTP_PROXY.
    static ProxySettings from_variables(const VariableLookup& variables);

    // The proxy for a URL of the scheme "http" or "https".
    const ProxyEntry& proxy_for(std::string_view scheme) const;

    // One line per variable that cannot be used, its value masked.
    std::vector<std::string> problems() const;
};

// Reads one proxy value as libcurl would take it: [scheme "://"]
// [user [":" password] "@"] host [":" port] ["/" ...], the scheme one of
// http, https, socks4, socks4a, socks5, socks5h (http when absent).
ProxyEntry read_proxy(std::string variable, std::string value);

}  // namespace sondo
