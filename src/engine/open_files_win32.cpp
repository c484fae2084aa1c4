#include "engine/open_files.hpp"

namespace sondo {

// Windows sockets are handles, not descriptors: no per-process limit to raise.
void raise_open_file_limit() {}

std::optional<std::size_t> open_file_limit() { return std::nullopt; }

}  // namespace sondo
