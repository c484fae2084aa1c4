/*
 * Turns HTTP answers and failures into the text and fields an inspection record carries. Client
 * errors are converted to the engine's own and worded on demand, status codes are looked up in a
 * sorted constant table, and header values pass a byte check before entering the caller's map.
 */
#include "engine/inspection_result.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace sondo {

std::string InspectionError::message() const {
    // Without a stage the URL is left out even when set.
    if (!stage) return cause.value_or(std::string());
    return error_message(*stage, url, cause);
}

InspectionError inspection_error(const HttpError& error) {
    // Filled by position, and the names cross over: the client's `failure` becomes `kind`, its
    // `kind` becomes `stage`.
    return InspectionError{error.failure, error.kind, error.url, error.cause};
}

namespace {

// Keep the codes ascending, since the lookup is a binary search, and raise the size with each
// entry added.
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 60> kReasonPhrases{{
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
}};

// A size above the number of entries fails here too: the spare ones would hold code 0 after 511.
static_assert(std::ranges::is_sorted(kReasonPhrases, {}, &std::pair<std::uint16_t, std::string_view>::first));

}  // namespace

std::string_view reason_phrase(std::uint16_t status_code) {
    const auto* it =
        std::ranges::lower_bound(kReasonPhrases, status_code, {}, &std::pair<std::uint16_t, std::string_view>::first);
    // 425 lands on 426 and is refused; 600 lands on end(), which must be tested before `it` is
    // read.
    if (it == kReasonPhrases.end() || it->first != status_code) return {};
    return it->second;
}

std::string make_status_text(std::uint16_t status_code) {
    std::string_view phrase = reason_phrase(status_code);
    if (phrase.empty()) phrase = "<unknown status code>";
    std::string text = std::to_string(status_code);
    text += ' ';
    text += phrase;
    return text;
}

bool is_visible_header_value(std::string_view value) {
    // Bytes from 0x80 up fail whether char is signed (negative) or unsigned (above 0x7E). An empty
    // value passes.
    return std::ranges::all_of(value, [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

void store_header(std::unordered_map<std::string, std::string>& headers, std::string lower_case_name,
                  std::string_view value) {
    // The caller must have lowered the name already. A refused value still overwrites an earlier
    // good one.
    headers.insert_or_assign(std::move(lower_case_name),
                             is_visible_header_value(value) ? std::string(value) : std::string());
}

}  // namespace sondo
