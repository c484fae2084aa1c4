#pragma once

#include "engine/engine_settings.hpp"

namespace sondo {

// Opens the window and runs it until it closes, its inspections with
// `settings`. Returns the process exit status: 0 when the window closed, 1
// after a window error.
int run_window_mode(const EngineSettings& settings);

}  // namespace sondo
