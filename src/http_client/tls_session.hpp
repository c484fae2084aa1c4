#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include <curl/curl.h>

#include "http_client/hop_trace.hpp"
#include "http_client/socket_action_budget.hpp"

namespace sondo {

// The TLS session of the connection a transfer is using right now: version,
// cipher, ALPN result and the server's certificate. Nothing for a plain
// connection or a TLS library other than OpenSSL. libcurl's session pointer
// is valid only while the transfer holds its connection: call it from a
// transfer's callback.
std::optional<TlsSession> read_tls_session(CURL* handle);

// What a handshake showed: the certificate the server sent, with the first
// reason it was refused, and the version, cipher and ALPN the handshake had
// chosen when it ended. Kept for a handshake that fails, or whose
// certificate libcurl then refuses, when libcurl has closed the connection
// and read_tls_session has nothing left to read.
struct HandshakeNotes {
    std::optional<TlsSession> session;
};

// What one TLS connection showed over its life, shared by every transfer
// that uses it.
struct ConnectionNotes {
    bool h2 = false;                  // ALPN chose HTTP/2
    std::atomic<bool> closed{false};  // libcurl has closed it
    bool goaway_received = false;     // the server said GOAWAY on it
    bool cut = false;                 // cut for a flood (see watch_tls_context)
    ConnectionReads reads;            // by the event loop's thread only
};

// A CURLOPT_SSL_CTX_FUNCTION for every TLS connection. It watches each
// record the connection reads and, once it has been read for too long inside
// one socket action (socket_action_budget.hpp), cuts the connection: the read ends as
// if the peer had closed it. With `notes` (a std::shared_ptr<HandshakeNotes>*
// that may hold nothing) the context also writes into the notes while it
// verifies the server's certificate; libcurl's verification decides as before.
CURLcode watch_tls_context(CURL* handle, void* ssl_context, void* notes);

// The notes of the TLS connection the transfer holds right now (made by
// watch_tls_context); nothing for a plain connection. Call it from a
// transfer's callback.
std::shared_ptr<ConnectionNotes> connection_notes(CURL* handle);

}  // namespace sondo
