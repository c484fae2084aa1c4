#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "engine/inspection_result.hpp"
#include "engine/inspection_trace.hpp"
#include "http_client/request_options.hpp"

namespace sondo {

// One inspection as the scheduler sees it: given a copy of the options, it
// eventually yields a result or an error, with its trace when the options
// asked for one. Built once per event loop around that loop's client.
using InspectionFunction = std::function<asio::awaitable<TracedInspection>(RequestOptions)>;

// One request of a run with where it came from: the position of its URL in
// the input (from 1) and whether it is that URL's "www." variant.
struct PlannedRequest {
    RequestOptions options;
    std::size_t position = 0;
    bool www_variant = false;
};

struct InspectionOutcome {
    RequestOptions options;                               // the record passed in
    std::expected<InspectionResult, InspectionError> result;
    std::size_t position = 0;
    bool www_variant = false;
    InspectionTrace trace{};  // empty unless the options asked for one
};

// Hands out the requests of a run one at a time, in input order, as
// inspections start; nothing when none is left.
using RequestSource = std::function<std::optional<PlannedRequest>()>;

// Takes each outcome as soon as its inspection has ended; false asks for no
// further request to be started (the output has gone away).
using OutcomeSink = std::function<bool(InspectionOutcome)>;

// The meeting point of every lane of a run, on any number of event loops:
// requests leave it in input order, outcomes enter it in completion order,
// each under one lock, so the source and the sink are called by one thread at
// a time. Once the sink says stop it hands out nothing more.
class InspectionQueue {
public:
    InspectionQueue(RequestSource source, OutcomeSink sink);

    std::optional<PlannedRequest> next();
    void deliver(InspectionOutcome outcome);

private:
    std::mutex mutex_;
    RequestSource source_;
    OutcomeSink sink_;
    bool stopped_ = false;
};

// Runs up to `lanes` inspections at a time on the calling coroutine's
// executor, each lane taking the queue's next request whenever its previous
// inspection has ended, until the queue has none left. A lane is made only
// for a request the queue has handed out, so `lanes` may be any number: it
// costs no more than the requests there are. A failure is captured in its
// outcome and never touches the others.
asio::awaitable<void> run_lanes(InspectionQueue& queue, InspectionFunction inspection, std::size_t lanes);

// The whole list on the calling coroutine's executor, at most `bound` at a
// time, started in input order; outcomes in completion order. `bound` must be
// at least 1 (callers refuse 0; it is treated as 1 here so a mistake can never
// hang the run).
asio::awaitable<std::vector<InspectionOutcome>> run_inspections(
    std::vector<RequestOptions> requests, InspectionFunction inspection, std::size_t bound);

// Hands out the list's records in order, positions counting from 1.
RequestSource request_list_source(std::vector<RequestOptions> requests);

}  // namespace sondo
