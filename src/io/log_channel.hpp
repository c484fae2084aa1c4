#pragma once

// Diagnostic records of the engine. The program's entry sets up the default
// logger (sinks, level filter, format); a module logs through a channel of
// its own name ("dns", "http", ...), so that a filter such as
// "warn,dns=debug" can pick it out. Off by default and cheap then: a record
// below the level costs one comparison, its arguments aside.

#include <string>

#include <spdlog/logger.h>

namespace sondo {

// The named logger, made on first use with the default logger's sinks and
// the level the filter gives that name; it lives as long as the process, so
// that a thread may still log while exit() runs. Keep the reference in a
// function-local static of the module.
spdlog::logger& open_log_channel(const std::string& name);

}  // namespace sondo
