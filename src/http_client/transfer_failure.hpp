#pragma once

// What a failed transfer is called: libcurl's result read together with what
// the sink and the TLS connection saw, worded for the user.

#include <string_view>

#include <curl/curl.h>

#include "http_client/http_failure.hpp"
#include "http_client/http_messages.hpp"
#include "http_client/response_sink.hpp"
#include "web/url.hpp"

namespace sondo {

// The error of a transfer libcurl ended with `code`. `os_error` is the errno
// value of the connection's last system call, `detail` libcurl's own text
// (passwords removed), `url` the URL asked for.
HttpError classify_failure(CURLcode code, const ResponseSink& sink, long os_error, std::string_view detail,
                           const Url& url);

// Whether nghttp2 ended the HTTP/2 session for the server's error (libcurl
// words that as something else).
bool http2_session_broken(CURLcode code, const ResponseSink& sink, std::string_view detail);

// libcurl 7.88 ends a transfer with success when nghttp2 ends the HTTP/2
// session for a protocol error after the head, though the stream never saw
// its END_STREAM. What shows it: without a length to check the body against,
// libcurl closed the connection as the transfer ended, and not because the
// server said GOAWAY (a stream that ends well keeps its connection).
bool http2_stream_cut_short(const ResponseSink& sink);

// The client's time limit ran out before the request to `url` was sent.
HttpError timed_out(const Url& url);

// What else classifying a failed transfer needs besides libcurl's own record.
struct TransferFailure {
    CURLcode code = CURLE_OK;
    long os_error = 0;             // the socket's errno, when libcurl kept one
    bool head_complete = false;    // the final response's head had ended
    bool refused_by_sink = false;  // the body went over --max-body-size or over memory
    bool connection_cut = false;   // cut for a flood of frames
    bool http2_broken = false;     // nghttp2 ended the session for the server's error
};

// The kind of a failed transfer of `handle`.
FailureKind failure_kind(CURL* handle, const TransferFailure& failure);

}  // namespace sondo
