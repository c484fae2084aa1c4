#pragma once

#include <nlohmann/json.hpp>

#include "engine/inspection_result.hpp"
#include "engine/inspection_trace.hpp"

namespace sondo {

// The JSON object of a result: one member per field of the result table.
// The body is lent, not copied: its member holds the empty string, a slot
// that the document writer fills straight from the record.
nlohmann::json result_json(const InspectionResult& result);

// The JSON form of a trace: an array of hop objects, one member per field of
// the hop table, its blank ("", 0, []) where the hop has no value.
nlohmann::json trace_json(const InspectionTrace& trace);

}  // namespace sondo
