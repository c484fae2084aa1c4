#pragma once

#include <string_view>

#include "web/unicode_text.hpp"

namespace sondo {

// "json" in any case selects the JSON document; every other word, text.
inline bool wants_json(std::string_view format) { return to_lower(format) == "json"; }

}  // namespace sondo
