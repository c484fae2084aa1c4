#pragma once

// The WHATWG MIME Sniffing "parse a MIME type" algorithm, as used on a
// Content-Type header value. Bytes 0x80..0xFF stand for U+0080..U+00FF.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sondo {

struct MimeType {
    std::string type;     // ASCII lower case
    std::string subtype;  // ASCII lower case
    // Names in ASCII lower case, values as given; the first occurrence of a
    // name wins, later ones are dropped.
    std::vector<std::pair<std::string, std::string>> parameters;

    std::optional<std::string_view> parameter(std::string_view name) const;
};

// Nothing when the text is not a MIME type (no "/", empty or non-token type
// or subtype).
std::optional<MimeType> parse_mime_type(std::string_view input);

}  // namespace sondo
