#pragma once

#include "cli/cli_args.hpp"

#include <expected>
#include <iosfwd>
#include <span>
#include <string>

namespace sondo {

// Parses the process arguments (program path first). Help goes to `out`,
// usage errors to `err`; either way the unexpected value is the exit status
// (0 after help, 2 after a usage error).
std::expected<CliArgs, int> parse_arguments(std::span<const std::string> args, std::ostream& out,
                                            std::ostream& err);

}  // namespace sondo
