#pragma once

namespace sondo {

// Opens the window and runs it until it closes. Returns the process exit
// status: 0 when the window closed, 1 after a window error.
int run_window_mode();

}  // namespace sondo
