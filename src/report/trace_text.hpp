#pragma once

#include <string>
#include <string_view>

#include "engine/inspection_trace.hpp"

namespace sondo {

// The trace section of --verbose: "Trace:", a summary line per hop (number,
// status, HTTP version, address, total time, URL), then one block per hop
// ("Hop n" and a line per field: an indented label column, the value). A list gives
// one line per entry under the same label, so `grep header` or `grep
// warning` finds every one. Empty when the trace has no hop.
std::string format_trace(const InspectionTrace& trace);

// Appends the trace section after a report, one empty line between them.
void append_trace_section(std::string& report, const InspectionTrace& trace);

// What goes between a report and its trace section so that one empty line
// parts them, from how the report ends (its last two bytes suffice).
std::string_view trace_section_gap(std::string_view report_end);

}  // namespace sondo
