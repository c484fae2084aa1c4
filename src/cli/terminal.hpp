#pragma once

namespace sondo {

// Whether standard error is a terminal (a console on Windows).
bool stderr_is_terminal();

// Whether standard output is a terminal (a console on Windows).
bool stdout_is_terminal();

}  // namespace sondo
