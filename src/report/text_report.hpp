#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/inspection_result.hpp"
#include "report/text_sink.hpp"
#include "report/visible_text.hpp"

namespace sondo {

// The human-readable rendering of one result; the console and the window show
// exactly this text. LF line ends only; values are written verbatim, except
// that for a terminal or the window control bytes and broken UTF-8 from the
// network are shown escaped (append_visible).
std::string format_report(const InspectionResult& result, NetworkText mode = NetworkText::escaped);

// The same text handed to `put` in pieces, everything before the body first:
// the body goes out from the record, never copied whole.
void write_report(const InspectionResult& result, NetworkText mode, const TextSink& put);

// "========== Request n ==========\n\n", put in front of the n-th report when
// several are listed; consecutive blocks are separated by "\n\n".
std::string report_block_header(std::size_t number);

// Appends the n-th (from 1) of several listed blocks (a report, with its
// trace when there is one) to `text`: the separator before every block but
// the first, the block header, the block.
void append_numbered_block(std::string& text, std::size_t number, std::string_view block);

}  // namespace sondo
