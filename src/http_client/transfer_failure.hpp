#pragma once

// What a failed transfer is called: libcurl's result read together with what
// the sink and the TLS connection saw, worded for the user.

#include <string_view>

#include <curl/curl.h>

#include "http_client/http_messages.hpp"
#include "http_client/response_sink.hpp"
#include "web/url.hpp"

namespace sondo {

// The error of a transfer libcurl ended with `code`. `os_error` is the errno
// value of the connection's last system call, `detail` libcurl's own text
// (passwords removed), `url` the URL asked for.
HttpError classify_failure(CURLcode code, const ResponseSink& sink, long os_error, std::string_view detail,
                           const Url& url);

// libcurl 7.88 ends a transfer with success when nghttp2 ends the HTTP/2
// session for a protocol error after the head, though the stream never saw
// its END_STREAM. What shows it: without a length to check the body against,
// libcurl closed the connection as the transfer ended, and not because the
// server said GOAWAY (a stream that ends well keeps its connection).
bool http2_stream_cut_short(const ResponseSink& sink);

// The client's time limit ran out before the request to `url` was sent.
HttpError timed_out(const Url& url);

}  // namespace sondo
