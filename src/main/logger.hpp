#pragma once

namespace sondo {

// Diagnostic logger on standard error. SONDO_LOG holds the level filter
// ("debug", or per channel "warn,dns=debug"; the engine's channels are dns,
// echo, address, http and run); SONDO_LOG_STYLE is auto, always or never for
// colour. Defaults: errors only, auto. Nothing logs at error level, so by
// default nothing is written.
void init_logger();

}  // namespace sondo
