#pragma once

#include <array>
#include <string_view>

#include "web/unicode_text.hpp"

namespace sondo {

// The words --format knows; completions offer them and the manual names them.
inline constexpr std::array<std::string_view, 4> kFormatNames{"text", "json", "jsonl", "har"};

// "json" in any case selects the JSON document; every other word, text.
inline bool wants_json(std::string_view format) { return to_lower(format) == "json"; }

// "jsonl" in any case selects JSON Lines.
inline bool wants_json_lines(std::string_view format) { return to_lower(format) == "jsonl"; }

// "har" in any case selects the HTTP Archive (HAR 1.2), which is made from the trace.
inline bool wants_har(std::string_view format) { return to_lower(format) == "har"; }

}  // namespace sondo
