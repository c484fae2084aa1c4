#pragma once

#include "cli/cli_args.hpp"
#include "engine/engine_settings.hpp"

namespace sondo {

// Reads URLs from a file or standard input, inspects them with the record's
// concurrency bound and writes numbered reports or one JSON document.
// Returns 0, 1 or 2.
int run_batch(Batch batch, const EngineSettings& settings);

}  // namespace sondo
