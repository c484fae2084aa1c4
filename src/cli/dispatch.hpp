#pragma once

#include <string>
#include <vector>

#include "engine/engine_settings.hpp"

namespace sondo {

// Returned by run_cli when the arguments ask for no command-line work.
inline constexpr int kOpenWindow = 127;

// The command line's main operation: version scan, parse, then the request
// run or the batch run with `settings`, or kOpenWindow. Returns the exit status.
int run_cli(const std::vector<std::string>& args, const EngineSettings& settings);

}  // namespace sondo
