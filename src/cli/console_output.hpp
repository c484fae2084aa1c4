#pragma once

#include <string_view>

namespace sondo {

// Writes to standard output exactly.
void write_stdout(std::string_view text);

// Writes to standard error, after flushing standard output so that on a
// console the two streams interleave in the order they were written.
void write_stderr(std::string_view text);

}  // namespace sondo
