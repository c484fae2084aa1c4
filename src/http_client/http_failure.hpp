#pragma once

#include <cstdint>
#include <string_view>

namespace sondo {

// What ended an exchange, apart from how its message words it: what a front
// end tells failures apart by.
enum class FailureKind : std::uint8_t {
    name_resolution,    // the host's name gave no address
    connect_refused,    // nobody listens there
    connect_timed_out,  // the connection was never answered
    unreachable,        // no route to the host or its network
    time_limit,         // the request's own time limit ran out
    tls_handshake,      // TLS could not be agreed on
    certificate,        // the peer's certificate was not accepted
    protocol,           // the reply broke HTTP (malformed, not HTTP, HTTP/2 errors)
    connection_lost,    // the connection closed or was reset before the reply ended
    too_large,          // a head or body over a limit, or over the memory there is
    redirect,           // the redirect chain went on too long
    proxy,              // the proxy could not be used or refused the tunnel
    url,                // the URL cannot be requested
    local_io,           // this machine's resources: descriptors, files
    other,
};

// The kind's name in machine-readable output: "name_resolution", "time_limit".
std::string_view failure_kind_name(FailureKind kind);

}  // namespace sondo
