#pragma once

#include <string>

#include "engine/inspection_result.hpp"

namespace sondo {

// The failure message a result is written as when it fitted in memory but
// its output does not: the client's own form for a body that did not fit,
// "request or response body error for url (...): response body too large
// for memory".
std::string body_too_large_message(const InspectionResult& result);

}  // namespace sondo
