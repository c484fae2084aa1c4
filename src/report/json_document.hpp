#pragma once

#include <string>
#include <vector>

#include "engine/scheduler.hpp"
#include "report/text_sink.hpp"

namespace sondo {

// The JSON document of a run: one array, one element per outcome in list
// order, members sorted by name, two-blank indentation, no line feed after
// the closing bracket. Never fails: bytes that are not UTF-8 (a header name
// from the network, a command-line URL) are written as U+FFFD.
std::string json_document(const std::vector<InspectionOutcome>& outcomes);

// The same bytes handed to `put` piece by piece: each body goes out from its
// record in escaped slices, never copied whole. False when a result was
// written as a failure for want of memory (see write_json_array_element).
bool write_json_document(const std::vector<InspectionOutcome>& outcomes, const TextSink& put);

// One element of that document as it stands inside the array (each line
// indented by two more blanks), for writing the array one element at a time.
// A text that is not valid UTF-8 gets U+FFFD, as an element already written
// cannot be taken back. A result whose element cannot be made for want of
// memory is written as that outcome's failure instead ("response body too
// large for memory"); false then.
bool write_json_array_element(const InspectionOutcome& outcome, const TextSink& put);

// One line of the JSON Lines form, without the line feed: the element's
// members, compact, plus "index" (the URL's input position, from 1) and
// "variant": "www" for a "www." variant. False as for the array element.
bool write_json_line(const InspectionOutcome& outcome, const TextSink& put);

}  // namespace sondo
