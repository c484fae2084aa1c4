#pragma once

#include <cstddef>
#include <optional>

namespace sondo {

// Raises the soft limit of open files to the hard limit, so that a large
// batch is bounded by the system and not by a cautious default. Called once
// at start; failure leaves the limit as it was.
void raise_open_file_limit();

// The soft limit of open files; nothing when there is none.
std::optional<std::size_t> open_file_limit();

}  // namespace sondo
