#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace sondo {

// Writes to standard output exactly.
void write_stdout(std::string_view text);

// Flushes standard output. The error is a whole line for standard error,
// without the final line feed, when anything written there was lost (a full
// disk, say): "Failed to write standard output: " and the system's reason.
std::expected<void, std::string> flush_stdout();

// True when standard output is a pipe whose reader has gone (EPIPE).
bool stdout_reader_gone();

// Writes to standard error, after flushing standard output so that on a
// console the two streams interleave in the order they were written.
void write_stderr(std::string_view text);

}  // namespace sondo
