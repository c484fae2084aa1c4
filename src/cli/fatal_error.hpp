#pragma once

#include <string_view>

namespace sondo {

// Writes "<message>: <detail>\n" to standard error and ends the process at
// once, without unwinding: for resources that must exist.
[[noreturn]] void fail_fatally(std::string_view message, std::string_view detail);

}  // namespace sondo
