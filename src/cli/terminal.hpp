#pragma once

namespace sondo {

// Whether standard error is a terminal (a console on Windows).
bool stderr_is_terminal();

}  // namespace sondo
