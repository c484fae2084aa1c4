#pragma once

// What libcurl hands over while one transfer runs: the socket it opens, the
// header lines, the body, and what the TLS connection shows on the way.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "http_client/hop_trace.hpp"
#include "http_client/tls_session.hpp"

namespace sondo {

// At most this many 1xx heads are kept for the trace; the rest are counted.
inline constexpr std::size_t kMaxInterimKept = 32;

struct ResponseSink {
    CURL* easy = nullptr;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int current_status = 0;
    bool head_start = true;                 // the next line is a status line
    bool head_complete = false;             // the head of a final (non-1xx) response has ended
    bool out_of_memory = false;             // the body no longer fitted: the transfer was stopped
    std::optional<std::uint64_t> max_body;  // --max-body-size
    bool over_limit = false;                // the body outgrew it: the transfer was stopped
    std::string reason;                     // the phrase of the last status line
    // Kept when the hop is traced: the 1xx heads before the final one, the
    // trailers after the body, and the request heads libcurl sent (its
    // verbose text, see on_debug).
    bool record_trace = false;
    std::vector<InterimResponse> interim;
    std::size_t interim_dropped = 0;
    std::vector<std::pair<std::string, std::string>> trailers;
    std::optional<RequestHead> request;
    std::optional<RequestHead> tunnel_request;
    bool request_head_open = false;  // the lines that follow belong to the last head sent
    RequestHead* sending = nullptr;  // that head
    // Set when the hop is traced: its TLS session is read at the first header
    // line, while the transfer still holds its connection.
    CURL* tls_source = nullptr;
    std::optional<TlsSession> tls;
    // Set when the hop is traced over TLS: what its handshake showed, for a
    // handshake that fails before any header line.
    std::shared_ptr<HandshakeNotes> handshake;
    // Why the last socket could not be opened, as an errno value: libcurl
    // keeps none and says only "Couldn't connect".
    long socket_error = 0;
    // The TLS connection the request went out on, when it was one.
    std::shared_ptr<ConnectionNotes> connection;
    // libcurl undoes the body's content coding (--compressed): what on_body
    // gets is the decoded body, and Content-Length counts the coded one.
    bool decoding = false;
    std::uint64_t delivered = 0;  // body bytes handed to on_body, kept or not
    // libcurl decoded this body: it asked for codings and the head names one.
    bool body_decoded() const;

    static curl_socket_t open_socket(void* self, curlsocktype, curl_sockaddr* address);
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
    static int before_request(void* self, char*, char*, int, int);
    static int on_debug(CURL*, curl_infotype type, char* data, std::size_t size, void* self);
    void take_header_line(std::string_view line);
    void take_request_text(std::string_view text);
    void keep_interim();
    void make_room(std::size_t bytes);
};

}  // namespace sondo
