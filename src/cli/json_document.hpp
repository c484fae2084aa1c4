#pragma once

#include <string>
#include <vector>

#include "cli/scheduler.hpp"

namespace sondo {

// The JSON document of a run: one array, one element per outcome in list
// order, members sorted by name, two-blank indentation, no line feed after
// the closing bracket. Never fails: bytes that are not UTF-8 (a header name
// from the network, a command-line URL) are written as U+FFFD.
std::string json_document(const std::vector<InspectionOutcome>& outcomes);

}  // namespace sondo
