#pragma once

#include <string>

#include "engine/inspection_result.hpp"

namespace sondo {

// The failure of a result whose body fitted in memory but not its decoded
// text or its output: the client's own form for a body that did not fit,
// "request or response body error for url (...): response body too large
// for memory".
InspectionError body_too_large(const InspectionResult& result);

// Its message, which a result is written as when its output does not fit.
std::string body_too_large_message(const InspectionResult& result);

}  // namespace sondo
