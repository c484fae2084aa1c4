/*
 * Asks _isatty about the descriptors behind both streams; it promises only nonzero for yes.
 */
#include "cli/terminal.hpp"

#include <io.h>
#include <stdio.h>

namespace sondo {

bool stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

bool stdout_is_terminal() { return _isatty(_fileno(stdout)) != 0; }

}  // namespace sondo
