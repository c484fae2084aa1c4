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

// One element of that document as it stands inside the array (each line
// indented by two more blanks), for writing the array one element at a time.
// A text that is not valid UTF-8 gets U+FFFD, as an element already written
// cannot be taken back.
std::string json_array_element(const InspectionOutcome& outcome);

// One line of the JSON Lines form, without the line feed: the element's
// members, compact, plus "index" (the URL's input position, from 1) and
// "variant": "www" for a "www." variant.
std::string json_line(const InspectionOutcome& outcome);

}  // namespace sondo
