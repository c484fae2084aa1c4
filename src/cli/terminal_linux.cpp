/*
 * Asks isatty about both standard descriptors; a pipe or a regular file gives false.
 */
#include "cli/terminal.hpp"

#include <unistd.h>

namespace sondo {

bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace sondo
