/*
 * Answers a version request first, then parses the arguments and hands the record to a request run
 * or a batch run, whose exit status it returns.
 */
#include "cli/dispatch.hpp"

#include "cli/batch_run.hpp"
#include "cli/grammar.hpp"
#include "cli/request_run.hpp"
#include "cli/version_banner.hpp"

#include <iostream>

namespace sondo {

int run_cli(const std::vector<std::string>& args, const EngineSettings& settings) {
    if (version_requested(args)) {
        std::cout << version_banner() << '\n' << std::flush;
        return 0;
    }
    auto parsed = parse_arguments(args, std::cout, std::cerr);
    if (!parsed) return parsed.error();

    CliArgs& values = *parsed;
    // Top-level URLs win over a subcommand; the cast moves out just the Cli part.
    if (!values.urls.empty()) return run_requests(std::move(static_cast<Cli&>(values)), settings);
    if (!values.command) return kOpenWindow;
    if (auto* batch = std::get_if<Batch>(&*values.command)) return run_batch(std::move(*batch), settings);
    return run_requests(std::move(std::get<Cli>(*values.command)), settings);
}

}  // namespace sondo
