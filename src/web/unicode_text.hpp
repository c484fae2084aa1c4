#pragma once

#include <string>
#include <string_view>

namespace sondo {

// Unicode's White_Space property.
bool is_white_space(char32_t c);

// Strips White_Space characters from both ends of UTF-8 text. Bytes that do
// not form a valid sequence at an end stop the stripping there.
std::string_view trim_white_space(std::string_view text);

// Whether `bytes` is well-formed UTF-8; sixteen bytes at a time over ASCII.
bool is_valid_utf8(std::string_view bytes);

// Full Unicode case mappings (root locale) of UTF-8 text.
std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);

}  // namespace sondo
