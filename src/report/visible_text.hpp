#pragma once

#include <string>
#include <string_view>

#include "report/text_sink.hpp"

namespace sondo {

// Which control characters a field may keep: every field keeps the tab; text
// with lines (a body, a value) also keeps LF, VT, FF and CR.
enum class TextLayout { one_line, lines };

// Appends text from the network so that no control byte of it reaches a
// terminal: a C0 control the layout does not keep, DEL, a C1 control
// (U+0080..U+009F) and every byte that is not part of well-formed UTF-8 are
// written as "\xHH", one per byte. Anything else, and so all sane text, is
// copied unchanged.
void append_visible(std::string& out, std::string_view text, TextLayout layout);

// Where a report goes: a terminal (or the window) gets control bytes from the
// network escaped; a pipe or a file gets the bytes as received, which is what
// scripts read.
enum class NetworkText { escaped, verbatim };

// append_visible for NetworkText::escaped, a plain copy for verbatim.
void append_network_text(std::string& out, std::string_view text, TextLayout layout, NetworkText mode);

// The same for a text that may be most of the process's memory (a body):
// verbatim it goes to `put` as it is, escaped in slices.
void put_network_text(std::string_view text, TextLayout layout, NetworkText mode, const TextSink& put);

}  // namespace sondo
