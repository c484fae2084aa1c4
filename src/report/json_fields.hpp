#pragma once

#include "engine/inspection_result.hpp"
#include "engine/inspection_trace.hpp"
#include "report/json_writer.hpp"

namespace sondo {

// The JSON object of a result: one member per field of the result table,
// sorted by name. The body is lent, not copied: its member holds the empty
// string, a slot that the document writer fills straight from the record.
void write_result_json(JsonWriter& writer, const InspectionResult& result);

// The JSON form of a trace: an array of hop objects, one member per field of
// the hop table, its blank ("", 0, []) where the hop has no value.
void write_trace_json(JsonWriter& writer, const InspectionTrace& trace);

}  // namespace sondo
