#pragma once

#include <string>

namespace sondo {

// The system's description of an errno value followed by its number:
// "Permission denied (os error 13)".
std::string system_error_text(int error_number);

// The error of a failed fopen of path: Windows refuses a directory with
// EACCES, where Linux opens it and then fails to read or write it with
// EISDIR; both say EISDIR, which tells what is wrong.
int open_error_number(const std::string& path, int error_number);

}  // namespace sondo
