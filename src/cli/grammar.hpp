#pragma once

#include "cli/cli_args.hpp"

#include <expected>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>

namespace CLI {
class App;
}

namespace sondo {

// Parses the process arguments (program path first). Help goes to `out`,
// usage errors to `err`; either way the unexpected value is the exit status
// (0 after help, 2 after a usage error).
std::expected<CliArgs, int> parse_arguments(std::span<const std::string> args, std::ostream& out, std::ostream& err);

// Declares the grammar without parsing anything and shows it to `visit`,
// for what is generated from it (completions, the man page's checks).
void visit_grammar(const std::function<void(const CLI::App&)>& visit);

}  // namespace sondo
