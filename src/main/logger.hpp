#pragma once

namespace sondo {

// Diagnostic logger on standard error. SONDO_LOG holds the level filter
// ("info", or per logger "warn,curl=debug"); SONDO_LOG_STYLE is auto, always
// or never for colour. Defaults: errors only, auto.
void init_logger();

}  // namespace sondo
