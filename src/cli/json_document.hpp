#pragma once

#include <expected>
#include <string>
#include <vector>

#include "cli/scheduler.hpp"

namespace sondo {

// The JSON document of a run: one array, one element per outcome in list
// order, members sorted by name, two-blank indentation, no line feed after
// the closing bracket. Fails only when a text is not valid UTF-8; the error
// is the writer's own description.
std::expected<std::string, std::string> json_document(const std::vector<InspectionOutcome>& outcomes);

}  // namespace sondo
