#include "http_client/transfer_failure.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace sondo {

namespace {

// What nghttp2 said when libcurl 7.88 gave up on the bytes of an HTTP/2
// connection: "h2_process_pending_input: nghttp2_session_mem_recv()
// returned -902:The user callback function failed" gives -902 and the text.
std::optional<std::pair<int, std::string_view>> nghttp2_failure(std::string_view detail) {
    constexpr std::string_view kMarker = "nghttp2_session_mem_recv() returned ";
    const auto at = detail.find(kMarker);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view rest = detail.substr(at + kMarker.size());
    int number = 0;
    const auto [end, problem] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    if (problem != std::errc() || end == rest.data() + rest.size() || *end != ':') return std::nullopt;
    return std::pair{number, rest.substr(static_cast<std::size_t>(end - rest.data()) + 1)};
}

// The failures of an HTTP/2 connection that libcurl 7.88 words as something
// else; nothing when it words them well enough.
std::optional<std::string> http2_failure_cause(CURLcode code, const ResponseSink& sink, std::string_view detail) {
    if (!sink.connection || !sink.connection->h2) return std::nullopt;
    if (const auto failure = nghttp2_failure(detail)) {
        // NGHTTP2_ERR_CALLBACK_FAILURE: libcurl refused a header over its cap.
        constexpr int kCallbackFailure = -902;
        if (failure->first == kCallbackFailure) {
            return std::string(sink.head_complete ? kTrailersTooLargeCause : kHeadersTooLargeCause);
        }
        return "HTTP/2 protocol error: " + std::string(failure->second);
    }
    // nghttp2 ended the session for a protocol error before the response:
    // libcurl takes the ended session for a closed connection with nothing
    // received, and says nothing of nghttp2's reason.
    if (code == CURLE_GOT_NOTHING) return std::string(kHttp2BrokenBeforeResponseCause);
    return std::nullopt;
}

// Failures of the connection itself, which libcurl words as something else;
// false when the transfer's own result says what went wrong.
bool classify_connection_failure(HttpError& error, CURLcode code, const ResponseSink& sink, long os_error,
                                 std::string_view detail) {
    const bool head_complete = sink.head_complete;
    if (os_error == EMFILE || os_error == ENFILE) {
        // libcurl says "Couldn't connect" when it could not even open a socket.
        error.kind = HttpErrorKind::request;
        error.cause = std::string(kTooManyOpenFilesCause);
        return true;
    }
    if (sink.connection && sink.connection->cut) {
        error.kind = head_complete ? HttpErrorKind::body : HttpErrorKind::request;
        error.cause = std::string(kFloodCause);
        return true;
    }
    if (auto cause = http2_failure_cause(code, sink, detail)) {
        error.kind = head_complete ? HttpErrorKind::body : HttpErrorKind::request;
        error.cause = *std::move(cause);
        return true;
    }
    return false;
}

// The failure by libcurl's result, with its text when no cause of the
// program's own fits.
void classify_transfer_failure(HttpError& error, CURLcode code, const ResponseSink& sink, std::string_view detail) {
    const bool head_complete = sink.head_complete;
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            error.kind = head_complete ? HttpErrorKind::body : HttpErrorKind::request;
            error.cause = std::string(kTimedOutCause);
            return;
        case CURLE_URL_MALFORMAT: error.kind = HttpErrorKind::builder; break;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_WEIRD_SERVER_REPLY:
            // Only http and https are ever asked for: this is the reply (no
            // status line, HTTP/0.9, garbage, a broken head), not the request.
            error.kind = HttpErrorKind::request;
            error.cause = std::string(code == CURLE_UNSUPPORTED_PROTOCOL ? kNotHttpCause : kMalformedReplyCause);
            if (!detail.empty()) error.cause = *error.cause + " (" + std::string(detail) + ")";
            return;
        case CURLE_WRITE_ERROR:
            if (sink.over_limit) {
                error.kind = HttpErrorKind::body;
                error.cause = body_over_limit_cause(*sink.max_body);
                return;
            }
            if (!sink.out_of_memory) break;
            error.kind = HttpErrorKind::body;
            error.cause = std::string(kBodyTooLargeCause);
            return;
        case CURLE_OUT_OF_MEMORY:
            // libcurl reports a head line over its 100 KB limit as out of memory.
            if (head_complete) break;
            error.kind = HttpErrorKind::request;
            error.cause = std::string(kHeadTooLargeCause);
            return;
        case CURLE_BAD_CONTENT_ENCODING: error.kind = HttpErrorKind::decode; break;
        default: error.kind = head_complete ? HttpErrorKind::body : HttpErrorKind::request; break;
    }
    error.cause = detail.empty() ? std::string(curl_easy_strerror(code)) : std::string(detail);
}

}  // namespace

HttpError classify_failure(CURLcode code, const ResponseSink& sink, long os_error, std::string_view detail,
                           const Url& url) {
    HttpError error;
    error.url = url.href_masked_password();
    if (!classify_connection_failure(error, code, sink, os_error, detail)) {
        classify_transfer_failure(error, code, sink, detail);
    }
    return error;
}

bool http2_session_broken(CURLcode code, const ResponseSink& sink, std::string_view detail) {
    return http2_failure_cause(code, sink, detail).has_value();
}

bool http2_stream_cut_short(const ResponseSink& sink) {
    const auto& connection = sink.connection;
    if (!connection || !connection->h2 || !connection->closed || connection->goaway_received) return false;
    return std::ranges::none_of(sink.headers, [](const auto& header) { return header.first == "content-length"; });
}

HttpError timed_out(const Url& url) {
    return HttpError{
        HttpErrorKind::request, url.href_masked_password(), std::string(kTimedOutCause), {}, FailureKind::time_limit};
}

}  // namespace sondo
