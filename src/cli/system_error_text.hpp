#pragma once

#include <string>

namespace sondo {

// The system's description of an errno value followed by its number:
// "Permission denied (os error 13)".
std::string system_error_text(int error_number);

}  // namespace sondo
