#pragma once

// The values that pass through an HTTP client: one request, its final
// response, or the error that ended it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http_client/hop_trace.hpp"
#include "http_client/http_failure.hpp"
#include "http_client/request_controls.hpp"
#include "web/url.hpp"

namespace sondo {

enum class HttpMethod : std::uint8_t { get, post };

struct HttpRequest {
    HttpMethod method = HttpMethod::get;
    // May hold a user name and password: they are sent as Basic
    // authentication to this URL's origin, never inside the request URL.
    Url url;
    // Sent whatever the method; a POST without one sends an empty body.
    std::optional<std::string> body;
    // Keep a HopTrace of every hop (costs a little per hop).
    bool record_trace = false;
    // What the user asked of every hop: headers, where to connect, trust,
    // IP and HTTP version, the redirect limit.
    RequestControls controls{};
};

struct HttpResponse {
    std::uint16_t status_code = 0;
    // The URL that answered as the URL parser writes it, without user name
    // and password.
    std::string url;
    // Every header line of the final response in the order received: name
    // in lower case, value as sent (surrounding blanks removed).
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;              // the bytes received; decoded only when the request was compressed
    long http_version = 0;         // libcurl's CURL_HTTP_VERSION_* of the final response
    std::vector<HopTrace> hops{};  // every hop, the last one too, when traced

    // The value of the first occurrence of a header, by lower-case name.
    std::optional<std::string_view> header(std::string_view lower_case_name) const;
};

// "1.0", "1.1", "2", "3" for libcurl's CURL_HTTP_VERSION_*; empty for none.
std::string http_version_text(long curl_version);

// The kind of failure, each with its phrase.
enum class HttpErrorKind : std::uint8_t {
    builder,   // "builder error"
    request,   // "error sending request"
    body,      // "request or response body error"
    decode,    // "error decoding response body"
    redirect,  // "error following redirect"
    upgrade,   // "error upgrading connection"
};

std::string_view phrase(HttpErrorKind kind);

struct HttpError {
    HttpErrorKind kind = HttpErrorKind::request;
    // The URL concerned, already with its password masked.
    std::optional<std::string> url;
    // The underlying cause, e.g. "operation timed out".
    std::optional<std::string> cause;
    // The hops up to and including the failed one, when traced.
    std::vector<HopTrace> hops{};
    // What went wrong, for telling failures apart; the message does not show it.
    FailureKind failure = FailureKind::other;

    // phrase [" for url (" url ")"] [": " cause]
    std::string message() const;
};

// The text of every failure message: phrase [" for url (" url ")"] [": " cause].
std::string error_message(HttpErrorKind kind, const std::optional<std::string>& url,
                          const std::optional<std::string>& cause);

// Causes tied to the client's own settings.
inline constexpr std::string_view kTimedOutCause = "operation timed out";
inline constexpr std::string_view kTooManyRedirectsCause = "too many redirects";
// Causes that say what was wrong with a reply.
inline constexpr std::string_view kNotHttpCause = "the reply is not HTTP (no valid status line)";
inline constexpr std::string_view kMalformedReplyCause = "malformed HTTP reply";
inline constexpr std::string_view kHeadTooLargeCause = "response header line too long";
inline constexpr std::string_view kBodyTooLargeCause = "response body too large for memory";
// "response body larger than the limit of N bytes (--max-body-size)"
std::string body_over_limit_cause(std::uint64_t max_body_bytes);
inline constexpr std::string_view kHeadersTooLargeCause = "response headers too large";
inline constexpr std::string_view kTrailersTooLargeCause = "response trailers too large";
inline constexpr std::string_view kFloodCause =
    "the server sent frames without pause and nothing of the response: the connection was cut after 1 s";
inline constexpr std::string_view kHttp2BrokenBeforeResponseCause =
    "HTTP/2 protocol error: the server broke the protocol before its response, and the connection was closed";
inline constexpr std::string_view kHttp2StreamUnfinishedCause =
    "HTTP/2 protocol error: the connection was closed before the response ended (no END_STREAM)";
inline constexpr std::string_view kTooManyOpenFilesCause = "too many open files (the process's limit is reached)";

}  // namespace sondo
