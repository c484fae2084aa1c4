#pragma once

#include <string>

#include "http_client/inspection_trace.hpp"

namespace sondo {

// The trace section of --verbose: "Trace:", then one block per hop ("Hop n"
// and a line per field: an indented label column, the value). A list gives
// one line per entry under the same label, so `grep header` or `grep
// warning` finds every one. Empty when the trace has no hop.
std::string format_trace(const InspectionTrace& trace);

// Appends the trace section after a report, one empty line between them.
void append_trace_section(std::string& report, const InspectionTrace& trace);

}  // namespace sondo
