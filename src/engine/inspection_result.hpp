#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// The failure value of inspect(): one message shown unchanged by the front ends.
struct InspectionError {
    std::string message;
};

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
