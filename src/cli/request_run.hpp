#pragma once

#include "cli/cli_args.hpp"
#include "engine/engine_settings.hpp"

namespace sondo {

// Inspects the URLs of one record (top level or `cli`) one after another and
// writes their reports or JSON document. Returns 0, 1 or 2. `verbose` is unused.
int run_requests(Cli values, const EngineSettings& settings);

}  // namespace sondo
