#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace sondo {

// Creates (or empties) the file at `path` and writes `text` exactly, closing
// it before returning. The error is a whole line for standard error, naming
// the file and the system's reason, without the final line feed.
std::expected<void, std::string> write_output_file(const std::string& path, std::string_view text);

}  // namespace sondo
