/*
 * Reads proxy settings through a variable lookup and splits each value into its parts, a masked
 * form and a verdict. from_variables picks the variable for http and for https, with ALL_PROXY
 * filling in where a scheme has none; read_proxy does the splitting and checking. An unusable
 * value is kept together with its problem, which the problems method later reports.
 */
#include "http_client/proxy_settings.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

#include "web/ascii_case.hpp"
#include "web/url.hpp"

namespace sondo {

namespace {

// An empty variable counts as unset, so the next name is tried. When none is set, the entry's
// empty url tells from_variables to fall back.
ProxyEntry first_set(const VariableLookup& variables, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = variables(name);
        if (value != nullptr && *value != '\0') return read_proxy(name, value);
    }
    return {};
}

constexpr std::array<std::string_view, 6> kProxySchemes = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};

}  // namespace

ProxyEntry read_proxy(std::string variable, std::string value) {
    ProxyEntry entry;
    entry.variable = std::move(variable);
    std::string_view rest = value;
    std::string_view scheme;
    if (const auto separator = rest.find("://"); separator != std::string_view::npos) {
        scheme = rest.substr(0, separator);
        rest.remove_prefix(separator + 3);
    }
    const std::string_view authority = rest.substr(0, rest.find('/'));
    // The last '@' separates the host, so a password may contain one: "u:p@q@h" gives user "u",
    // password "p@q" and host "h".
    const auto at = authority.rfind('@');
    const std::string_view host_port = at == std::string_view::npos ? authority : authority.substr(at + 1);
    std::string_view user_info = at == std::string_view::npos ? std::string_view() : authority.substr(0, at);
    if (const auto colon = user_info.find(':'); colon != std::string_view::npos) {
        entry.password = std::string(user_info.substr(colon + 1));
        user_info = user_info.substr(0, colon);
    }

    // Masked from the pieces, so that nothing of the password survives
    // whatever the rest of the text looks like.
    if (!scheme.empty() || rest.size() != value.size()) entry.masked = std::string(scheme) + "://";
    if (at != std::string_view::npos) {
        entry.masked += user_info;
        if (!entry.password.empty()) entry.masked += ":***";
        entry.masked += '@';
    }
    entry.masked += host_port;
    entry.masked += rest.substr(authority.size());

    // A value without a scheme passes this check. The host part is then placed in an http URL,
    // whatever the proxy's scheme, so that the URL parser judges host and port.
    const std::string lower_scheme = ascii_lower(scheme);
    if (!scheme.empty() && std::ranges::find(kProxySchemes, lower_scheme) == kProxySchemes.end()) {
        entry.problem = "unsupported proxy scheme \"" + std::string(scheme) + "\"";
    } else if (host_port.empty()) {
        entry.problem = "no proxy host";
    } else if (auto checked = Url::parse("http://" + std::string(host_port) + "/"); !checked) {
        entry.problem = std::string(message(checked.error()));
    } else if (checked->path() != "/" || checked->query() || checked->fragment()) {
        // "h?x" parses as a URL, but its tail becomes the query, so it is no plain host.
        entry.problem = "invalid proxy host";
    }
    // Moved last, because the views above point into value.
    entry.url = std::move(value);
    return entry;
}

ProxySettings ProxySettings::from_variables(const VariableLookup& variables) {
    ProxySettings settings;
    const ProxyEntry all = first_set(variables, {"ALL_PROXY", "all_proxy"});
    // REQUEST_METHOD marks a CGI process, where a request's Proxy header arrives as HTTP_PROXY.
    // Neither spelling is read then, but ALL_PROXY still applies.
    if (variables("REQUEST_METHOD") == nullptr) settings.http = first_set(variables, {"HTTP_PROXY", "http_proxy"});
    if (settings.http.url.empty()) settings.http = all;
    settings.https = first_set(variables, {"HTTPS_PROXY", "https_proxy"});
    if (settings.https.url.empty()) settings.https = all;
    const char* no_proxy = variables("NO_PROXY");
    if (no_proxy == nullptr || *no_proxy == '\0') no_proxy = variables("no_proxy");
    if (no_proxy != nullptr) settings.no_proxy = no_proxy;
    return settings;
}

const ProxyEntry& ProxySettings::proxy_for(std::string_view scheme) const { return scheme == "https" ? https : http; }

std::vector<std::string> ProxySettings::problems() const {
    std::vector<std::string> lines;
    for (const ProxyEntry* entry : {&http, &https}) {
        // When both schemes fell back to ALL_PROXY they name the same variable, and its problem is
        // listed once.
        if (entry->problem.empty() || (entry == &https && http.variable == https.variable)) continue;
        lines.push_back(entry->variable + " is not a usable proxy (" + entry->problem + "): " + entry->masked);
    }
    return lines;
}

}  // namespace sondo
