#pragma once

#include <optional>

#include <curl/curl.h>

#include "http_client/hop_trace.hpp"

namespace sondo {

// The TLS session of the connection a transfer is using right now: version,
// cipher, ALPN result and the server's certificate. Nothing for a plain
// connection or a TLS library other than OpenSSL. libcurl's session pointer
// is valid only while the transfer holds its connection: call it from a
// transfer's callback.
std::optional<TlsSession> read_tls_session(CURL* handle);

}  // namespace sondo
