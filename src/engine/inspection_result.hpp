#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "http_client/http_messages.hpp"

namespace sondo {

// The record of one completed inspection. Only inspect() creates one.
struct InspectionResult {
    std::uint16_t status_code = 0;
    std::string status_text;
    std::unordered_map<std::string, std::string> headers;  // lower-case names
    std::string body;
    std::vector<std::string> client_ips;
    std::vector<std::string> server_ips;
    std::string requested_url;
    std::string final_url;
};

// Why an inspection has no result: its kind, by which the front ends tell
// failures apart, the URL concerned and the cause. message() is the one text
// of it, shown unchanged by every front end.
struct InspectionError {
    FailureKind kind = FailureKind::other;
    // The phrase the message starts with; none for a failure before any
    // request (a URL that does not parse): the message is the cause alone.
    std::optional<HttpErrorKind> stage{};
    std::optional<std::string> url{};  // its password masked
    std::optional<std::string> cause{};

    std::string message() const;
};

// The client's failure as the engine's (its hops go to the trace).
InspectionError inspection_error(const HttpError& error);

// The reason phrase of a status code, or empty when the code has none.
std::string_view reason_phrase(std::uint16_t status_code);

// "200 OK"; "425 <unknown status code>" for a code without a phrase.
std::string make_status_text(std::uint16_t status_code);

// True when every byte of a header value is visible ASCII or a tab: only
// such a value is kept as text.
bool is_visible_header_value(std::string_view value);

// Stores one header occurrence: the value when is_visible_header_value, else
// the empty text; a later occurrence of a name replaces an
// earlier one.
void store_header(std::unordered_map<std::string, std::string>& headers, std::string lower_case_name,
                  std::string_view value);

}  // namespace sondo
