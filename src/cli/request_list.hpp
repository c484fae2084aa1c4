#pragma once

#include <string>
#include <vector>

#include "cli/cli_args.hpp"
#include "http_client/request_options.hpp"

namespace sondo {

// One record per target of a request run, in command-line order, each URL's
// "www." variant (with --all) right after it. TLS: --ssl wins over --no-ssl,
// a scheme in the URL wins over both; POST when the upper-cased method is
// "POST" or a body is given.
std::vector<RequestOptions> request_run_list(const Cli& values);

// One record per target of a batch, in input order, the "www." variant right
// after its URL. Plain GET without a body; only the URL's scheme decides TLS.
std::vector<RequestOptions> batch_run_list(const std::vector<std::string>& urls, const Batch& batch);

}  // namespace sondo
