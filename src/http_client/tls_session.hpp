#pragma once

#include <memory>
#include <optional>
#include <string>

#include <curl/curl.h>

#include "http_client/hop_trace.hpp"

namespace sondo {

// The TLS session of the connection a transfer is using right now: version,
// cipher, ALPN result and the server's certificate. Nothing for a plain
// connection or a TLS library other than OpenSSL. libcurl's session pointer
// is valid only while the transfer holds its connection: call it from a
// transfer's callback.
std::optional<TlsSession> read_tls_session(CURL* handle);

// What a handshake showed while it ran: the session as negotiated so far and
// the certificate the server sent, with the first reason it was refused.
// Kept for a handshake that then fails, when libcurl has closed the
// connection and read_tls_session has nothing left to read.
struct HandshakeNotes {
    std::optional<TlsSession> session;
};

// A CURLOPT_SSL_CTX_FUNCTION: lets the TLS context libcurl is about to use
// write into the notes `notes` (a std::shared_ptr<HandshakeNotes>*) while it
// verifies the server's certificate; libcurl's verification decides as before.
CURLcode watch_handshake(CURL* handle, void* ssl_context, void* notes);

}  // namespace sondo
