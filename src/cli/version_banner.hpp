#pragma once

#include <span>
#include <string>

namespace sondo {

// True when any argument after the program path is exactly "-v" or "--version".
bool version_requested(std::span<const std::string> args);

// The banner, CR LF line ends, without the final "\n" its caller adds.
std::string version_banner();

}  // namespace sondo
