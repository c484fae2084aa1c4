#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "http_client/inspection_result.hpp"
#include "http_client/request_options.hpp"

namespace sondo {

// One inspection as the scheduler sees it: given a copy of the options, it
// eventually yields a result or an error. Built once per run around the run's
// shared client.
using InspectionFunction = std::function<
    asio::awaitable<std::expected<InspectionResult, InspectionError>>(RequestOptions)>;

struct InspectionOutcome {
    RequestOptions options;                           // the record passed in
    std::expected<InspectionResult, std::string> result;  // error: its message text
};

// Runs every inspection on the calling coroutine's executor, at most `bound`
// at a time, started in input order. Outcomes come back in completion order;
// a failure is captured in its outcome and never touches the others.
// `bound` must be at least 1 (callers refuse 0; it is treated as 1 here so a
// mistake can never hang the run).
asio::awaitable<std::vector<InspectionOutcome>> run_inspections(
    std::vector<RequestOptions> requests, InspectionFunction inspection, std::size_t bound);

}  // namespace sondo
