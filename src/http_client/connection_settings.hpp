#pragma once

#include <string>

#include "http_client/proxy_settings.hpp"

namespace sondo {

// What every connection of a client is made with, fixed for the whole run.
struct ConnectionSettings {
    ProxySettings proxies;
    std::string trusted_roots_file;  // PEM file replacing the system store; empty for the system store
};

}  // namespace sondo
