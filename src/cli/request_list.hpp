#pragma once

#include <string>
#include <vector>

#include "cli/batch_input.hpp"
#include "cli/cli_args.hpp"
#include "engine/scheduler.hpp"
#include "http_client/request_options.hpp"

namespace sondo {

// One record per target of a request run, in command-line order, each URL's
// "www." variant (with --all) right after it. TLS: --ssl wins over --no-ssl,
// a scheme in the URL wins over both; POST when the upper-cased method is
// "POST" or a body is given.
std::vector<RequestOptions> request_run_list(const Cli& values);

// The same records handed out one at a time, each with the position of its
// URL on the command line (from 1); the "www." variant shares it.
RequestSource request_run_source(const Cli& values);

// The records of a batch, made one at a time as inspections start: one per
// target in input order, the "www." variant right after its URL; the
// position of each is its URL's input line. Plain GET without a body; only
// the URL's scheme decides TLS. Each URL's text is released once its records
// are made.
RequestSource batch_request_source(std::vector<BatchUrl> urls, const Batch& batch);

// How many records that source hands out.
std::size_t batch_request_count(const std::vector<BatchUrl>& urls, bool all);

}  // namespace sondo
