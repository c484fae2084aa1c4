#pragma once

#include "cli/cli_args.hpp"
#include "engine/engine_settings.hpp"

namespace sondo {

// Inspects the URLs of one record (top level or `cli`) one after another and
// writes their reports or JSON document. With `verbose` every request keeps
// its trace, written with its report or its failure. Returns 0, 1 or 2.
int run_requests(Cli values, const EngineSettings& settings);

}  // namespace sondo
