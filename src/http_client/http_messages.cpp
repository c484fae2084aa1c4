/*
 * Puts libcurl's version codes and the client's errors into words and finds headers in a response;
 * HttpError::message goes through error_message, so both word a failure alike.
 */
#include "http_client/http_messages.hpp"

#include <curl/curl.h>

namespace sondo {

std::string http_version_text(long curl_version) {
    switch (curl_version) {
        case CURL_HTTP_VERSION_1_0: return "1.0";
        case CURL_HTTP_VERSION_1_1: return "1.1";
        case CURL_HTTP_VERSION_2_0: return "2";
        case CURL_HTTP_VERSION_3: return "3";
        default: return {};
    }
}

// Compares exactly, so a name with capitals finds nothing. The view points into headers and must
// not outlive them; a header with an empty value gives an empty view, not nullopt.
std::optional<std::string_view> HttpResponse::header(std::string_view lower_case_name) const {
    for (const auto& [name, value] : headers) {
        if (name == lower_case_name) return std::string_view(value);
    }
    return std::nullopt;
}

std::string_view phrase(HttpErrorKind kind) {
    switch (kind) {
        case HttpErrorKind::builder: return "builder error";
        case HttpErrorKind::request: return "error sending request";
        case HttpErrorKind::body: return "request or response body error";
        case HttpErrorKind::decode: return "error decoding response body";
        case HttpErrorKind::redirect: return "error following redirect";
        case HttpErrorKind::upgrade: return "error upgrading connection";
    }
    // Reached only by a value outside the enumeration.
    return "error sending request";
}

std::string HttpError::message() const { return error_message(kind, url, cause); }

std::string error_message(HttpErrorKind kind, const std::optional<std::string>& url,
                          const std::optional<std::string>& cause) {
    std::string text(phrase(kind));
    if (url) {
        text += " for url (";
        text += *url;
        text += ')';
    }
    if (cause) {
        text += ": ";
        text += *cause;
    }
    return text;
}

std::string body_over_limit_cause(std::uint64_t max_body_bytes) {
    return "response body larger than the limit of " + std::to_string(max_body_bytes) + " bytes (--max-body-size)";
}

}  // namespace sondo
