#pragma once

#include <span>

#include "http_client/hop_trace.hpp"
#include "report/field.hpp"

namespace sondo {

// The fields of one hop of a trace, in the order the trace section shows
// them. Every text that came from the network is escaped (escape_bytes).
std::span<const Field<HopTrace>> hop_fields();

// A text of visible ASCII as it is; in any other text every byte outside
// visible ASCII, and the backslash, escaped ("caf\xE9") so that nothing is
// dropped and nothing reaches a terminal raw.
std::string escape_bytes(std::string_view text);

}  // namespace sondo
