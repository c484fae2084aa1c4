#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/engine_settings.hpp"
#include "engine/scheduler.hpp"
#include "http_client/http_client.hpp"

namespace sondo {

// How one run is spread out.
struct RunPlan {
    std::size_t bound = 1;    // inspections in flight in all
    std::size_t threads = 1;  // event loops at most, one thread each
    // Every loop's client when given; else each loop builds a client and
    // connection pool of its own (libcurl cannot share one pool between
    // threads at once).
    std::shared_ptr<HttpClient> client{};
    // A stop request ends every loop at once: what is in flight is dropped
    // and has no outcome.
    std::stop_token stop{};
    // How gently the run goes: starts per second and per host, retries of
    // failures that may pass. Once `no_new_starts` is asked to stop, no
    // request or retry starts; what is in flight goes on.
    RunLimits limits{};
    RetryPolicy retry{};
    std::stop_token no_new_starts{};
};

// Why a run could not start, or ended before its end: what failed ("Failed
// to create runtime") and the reason; message() is "<what>: <reason>", the
// text the front ends show.
struct RunFailure {
    std::string what;
    std::string reason;

    std::string message() const { return what + ": " + reason; }
};

// The run engine of both front ends. Runs the requests of `source` with
// `plan.bound` inspections in flight in all, spread over up to
// `plan.threads` event loops, each on a thread of its own, every inspection
// with `settings`. Outcomes reach `sink` one at a time in completion order,
// on the calling thread: a sink that blocks holds up none of the transfers
// in flight, and once `plan.bound` outcomes wait for it no new request
// starts. With a bound of 1 there is one loop and one inspection after
// another, in input order. Returns when the last inspection has ended and
// every loop is gone. A failure of the run itself comes back as its value:
// when the loops or their clients cannot be made, at once with nothing run;
// when a thread cannot be started, or something escapes a loop, after every
// loop has been stopped and has ended (what was in flight is dropped).
std::expected<void, RunFailure> inspect_on_loops(RequestSource source, OutcomeSink sink, const RunPlan& plan,
                                                 const EngineSettings& settings);

// Every request of `source` on one loop, outcomes collected in completion
// order, or the failure of the run.
std::expected<std::vector<InspectionOutcome>, RunFailure> inspect_on_one_loop(RequestSource source, std::size_t bound,
                                                                              const EngineSettings& settings);

// The platform's default number of worker threads: one per core.
std::size_t default_worker_threads();

}  // namespace sondo
