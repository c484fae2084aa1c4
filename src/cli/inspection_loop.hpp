#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "cli/scheduler.hpp"
#include "http_client/http_client.hpp"

namespace sondo {

// The run engine of both front ends. Runs the requests of `source` with
// `bound` inspections in flight in all, spread over up to `threads` event
// loops (the calling thread runs one, each further one has a thread of its
// own). Each loop uses `client` when given, else a client and connection pool
// of its own (libcurl cannot share one pool between threads at once).
// Outcomes reach `sink` one at a time in completion order, on whichever
// loop's thread finished them. With a bound of 1 there is one loop and one
// inspection after another, in input order. Returns when the last inspection
// has ended and every loop is gone.
void inspect_on_loops(RequestSource source, OutcomeSink sink, std::size_t bound, std::size_t threads,
                      std::shared_ptr<HttpClient> client = nullptr);

// The whole list on one loop, outcomes collected in completion order.
std::vector<InspectionOutcome> inspect_on_one_loop(std::vector<RequestOptions> requests, std::size_t bound);

// The platform's default number of worker threads: one per core.
std::size_t default_worker_threads();

}  // namespace sondo
