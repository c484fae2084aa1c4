#pragma once

#include <string>
#include <string_view>

namespace sondo {

// The proxies the environment asks for, read by the program itself so that
// libcurl's own (different) lookup never applies.
struct ProxySettings {
    std::string http_proxy;   // for http URLs; empty means a direct connection
    std::string https_proxy;  // for https URLs
    std::string no_proxy;     // libcurl's list syntax: hosts, domains, "*"

    // HTTP_PROXY, HTTPS_PROXY, ALL_PROXY, NO_PROXY, each upper case first,
    // then lower case; an empty value counts as unset. ALL_PROXY serves a
    // scheme without a proxy of its own. HTTP_PROXY (either case) is ignored
    // when REQUEST_METHOD is set: under CGI a request's "Proxy" header
    // arrives as HTTP_PROXY.
    static ProxySettings from_environment();

    // The proxy for a URL of the scheme "http" or "https"; empty for none.
    const std::string& proxy_for(std::string_view scheme) const;
};

}  // namespace sondo
