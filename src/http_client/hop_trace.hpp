#pragma once

// What one request of an exchange (one hop of a redirect chain) did on the
// way, recorded only when asked for (--verbose).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sondo {

struct ServerCertificate {
    std::string subject;
    std::vector<std::string> alt_names;  // "DNS:host", "IP:address"
    std::string issuer;
    std::chrono::sys_seconds not_before{};
    std::chrono::sys_seconds not_after{};
};

struct TlsSession {
    std::string version;  // "TLSv1.3"
    std::string cipher;
    std::string alpn;  // empty when the server chose none
    std::optional<ServerCertificate> certificate;
    // Why the certificate was refused (chain or name); empty when accepted.
    std::string verify_error{};
};

// libcurl's points in time of one hop, in microseconds from its start; a
// reused connection has 0 for name lookup and connect.
struct HopTimings {
    std::int64_t name_lookup_us = 0;
    std::int64_t connect_us = 0;
    std::int64_t tls_us = 0;  // TLS handshake done; 0 without TLS
    std::int64_t first_byte_us = 0;
    std::int64_t total_us = 0;
};

struct HopTrace {
    std::string method;
    std::string url;  // as sent, password masked
    std::uint16_t status_code = 0;
    std::string reason;        // the server's own phrase; empty over HTTP/2
    std::string http_version;  // "1.0", "1.1", "2", "3"; empty before any answer
    std::string remote_address;
    std::uint16_t remote_port = 0;
    bool new_connection = false;
    bool via_proxy = false;  // a proxy was configured for the hop's scheme
    std::uint64_t request_body_bytes = 0;
    std::uint64_t response_header_bytes = 0;
    std::uint64_t response_body_bytes = 0;
    HopTimings timings;
    // Every header line of the answer in the order received, each occurrence
    // kept: name in lower case, value as sent (not necessarily text).
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<TlsSession> tls;
    std::optional<std::string> error;   // how the hop failed, when it did
    std::vector<std::string> warnings;  // one line each (trace_warnings)
    // The body's size after libcurl undid its content coding (--compressed);
    // response_body_bytes stays the size as received.
    std::optional<std::uint64_t> decoded_body_bytes{};
};

}  // namespace sondo
