#include "engine/engine_settings.hpp"

#include "http_client/system_proxy.hpp"

namespace sondo {

namespace {

// The proxy variables, and where none names a proxy, the user's proxy
// setting that the system keeps, whole, with its own bypass list.
ProxySettings read_proxies(const VariableLookup& variables) {
    ProxySettings settings = ProxySettings::from_variables(variables);
    if (!settings.http.url.empty() || !settings.https.url.empty()) return settings;
    if (auto text = read_system_proxy()) return proxy_settings_from_system(*text);
    return settings;
}

}  // namespace

std::vector<std::string> EngineSettings::problems() const {
    std::vector<std::string> lines = network.problems;
    for (std::string& line : connection.proxies.problems()) lines.push_back(std::move(line));
    return lines;
}

EngineSettings read_engine_settings(const VariableLookup& variables) {
    EngineSettings settings;
    settings.network = read_network_settings(variables("SONDO_DNS_SERVERS"), variables("SONDO_ECHO_URLS"));
    settings.connection.proxies = read_proxies(variables);
    if (const char* roots = variables("SSL_CERT_FILE"); roots != nullptr)
        settings.connection.trusted_roots_file = roots;
    return settings;
}

}  // namespace sondo
