#pragma once

// What one request of an exchange (one hop of a redirect chain) did on the
// way, recorded only when asked for (--verbose).

#include <chrono>
#include <cstddef>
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
    std::string sha256_fingerprint{};  // of the DER form: 64 lower-case hex digits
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

// A request head as it went out: the target of its request line and every
// header line in order, names as sent, credentials masked.
struct RequestHead {
    std::string target;  // "/path?query"; "host:443" for a CONNECT
    std::vector<std::pair<std::string, std::string>> headers;
};

// An informational (1xx) answer that came before the final one.
struct InterimResponse {
    std::uint16_t status_code = 0;
    std::string reason;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
};

struct HopTrace {
    std::string method;
    std::string url;                     // as sent, password masked
    std::optional<RequestHead> request;  // as libcurl sent it; none when nothing went out
    // The CONNECT that opened a tunnel through a proxy for this hop.
    std::optional<RequestHead> tunnel_request;
    std::vector<InterimResponse> interim;
    std::size_t interim_dropped = 0;  // interim answers beyond what is kept
    std::uint16_t status_code = 0;
    std::string reason;        // the server's own phrase; empty over HTTP/2
    std::string http_version;  // "1.0", "1.1", "2", "3"; empty before any answer
    std::string remote_address;
    std::uint16_t remote_port = 0;
    // Whether the hop opened a connection of its own; none when it never
    // got one (refused, no route, a failed name lookup).
    std::optional<bool> new_connection;
    // Both ends of the connection, which tell a connection from another.
    std::string local_address;
    std::uint16_t local_port = 0;
    // 1-based number of an earlier hop of the same trace that used this
    // connection and shows its certificate; 0 when this hop shows its own.
    std::size_t certificate_shown_by = 0;
    bool via_proxy = false;  // a proxy was configured for the hop's scheme
    std::uint64_t request_body_bytes = 0;
    std::uint64_t response_header_bytes = 0;
    std::uint64_t response_body_bytes = 0;
    HopTimings timings;
    // Every header line of the answer in the order received, each occurrence
    // kept: name in lower case, value as sent (not necessarily text).
    std::vector<std::pair<std::string, std::string>> headers;
    // The trailer lines after the body, in the same form.
    std::vector<std::pair<std::string, std::string>> trailers;
    std::optional<TlsSession> tls;
    std::optional<std::string> error;  // how the hop failed, when it did
    // One line each: first what the client saw (a redirect it did not
    // follow), then what the inspection adds (trace_warnings).
    std::vector<std::string> warnings;
    // The body's size after libcurl undid its content coding (--compressed);
    // response_body_bytes stays the size as received.
    std::optional<std::uint64_t> decoded_body_bytes{};
};

}  // namespace sondo
