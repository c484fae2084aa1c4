#include "http_client/proxy_settings.hpp"

#include <cstdlib>
#include <initializer_list>

namespace sondo {

namespace {

std::string first_set(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

}  // namespace

ProxySettings ProxySettings::from_environment() {
    ProxySettings settings;
    const std::string all = first_set({"ALL_PROXY", "all_proxy"});
    if (std::getenv("REQUEST_METHOD") == nullptr) settings.http_proxy = first_set({"HTTP_PROXY", "http_proxy"});
    if (settings.http_proxy.empty()) settings.http_proxy = all;
    settings.https_proxy = first_set({"HTTPS_PROXY", "https_proxy"});
    if (settings.https_proxy.empty()) settings.https_proxy = all;
    settings.no_proxy = first_set({"NO_PROXY", "no_proxy"});
    return settings;
}

const std::string& ProxySettings::proxy_for(std::string_view scheme) const {
    return scheme == "https" ? https_proxy : http_proxy;
}

}  // namespace sondo
