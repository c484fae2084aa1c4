#pragma once

#include <string>
#include <vector>

#include "http_client/connection_settings.hpp"
#include "http_client/variable_lookup.hpp"
#include "network_utils/network_settings.hpp"

namespace sondo {

// Everything an inspection takes from beyond the command line, read once by
// the program's entry and handed to the run engine, which shares it read-only
// with every thread of the run.
struct EngineSettings {
    NetworkSettings network;        // name servers, echo services
    ConnectionSettings connection;  // proxies, trusted roots

    // One line per setting that cannot be used as written: name servers
    // first, then proxies.
    std::vector<std::string> problems() const;
};

// SONDO_DNS_SERVERS, SONDO_ECHO_URLS, SSL_CERT_FILE and the proxy
// variables; where no variable names a proxy, the proxy setting the system
// keeps for the user (Windows' Internet Settings; none on Linux).
EngineSettings read_engine_settings(const VariableLookup& variables);

}  // namespace sondo
