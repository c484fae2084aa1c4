#pragma once

#include <optional>
#include <string>

namespace sondo {

// The machine's host name as UTF-8; nothing when the system gives none or
// gives one that is not valid text.
std::optional<std::string> read_host_name();

}  // namespace sondo
