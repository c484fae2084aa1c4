#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/execution_context.hpp>
#include <asio/steady_timer.hpp>

#include "engine/inspection_result.hpp"
#include "engine/inspection_trace.hpp"
#include "engine/planned_request.hpp"
#include "engine/retry_policy.hpp"
#include "engine/run_limits.hpp"
#include "http_client/request_options.hpp"

namespace sondo {

// One inspection as the scheduler sees it: given a copy of the options, it
// eventually yields a result or an error, with its trace when the options
// asked for one. Built once per event loop around that loop's client.
using InspectionFunction = std::function<asio::awaitable<TracedInspection>(RequestOptions)>;

// An attempt of an inspection that was made again: what it came to and how
// long the run waited before the next.
struct RetryNote {
    std::string reason;  // the failure's message, or the status line ("503 Service Unavailable")
    std::chrono::milliseconds wait{};
};

struct InspectionOutcome {
    RequestOptions options;  // the record passed in
    std::expected<InspectionResult, InspectionError> result;
    std::size_t position = 0;
    bool www_variant = false;
    InspectionTrace trace{};  // empty unless the options asked for one
    // The earlier attempts, oldest first, when the run retries; the result
    // is the last attempt's.
    std::vector<RetryNote> retries{};
    // --each-address: every address's inspection, in lookup order.
    std::vector<AddressInspection> addresses{};
};

// Hands out the requests of a run one at a time, in input order, as
// inspections start; nothing when none is left.
using RequestSource = std::function<std::optional<PlannedRequest>()>;

// Takes the outcomes one at a time in completion order; false asks for no
// further request to be started (the output has gone away).
using OutcomeSink = std::function<bool(InspectionOutcome)>;

// The meeting point of every lane of a run, on any number of event loops,
// each run by one thread, and of the one writer that takes the outcomes.
// Requests leave it in input order and outcomes enter it in completion order,
// each under one lock; the writer hands them to its sink outside the lock, so
// a sink that blocks (a reader that stopped reading) holds up no loop. Once
// `room` outcomes are not yet written (the one being written counts) no new
// request is handed out: the lanes then wait, on their loops, for the writer
// to catch up, so what a slow reader leaves behind stays bounded. Once the source is spent or
// the sink says stop, it hands out nothing more.
class InspectionQueue {
public:
    // `loops`: how many loops will call `loop_ended` before the writer is done.
    // `limits` pace the starts and cap them per host; once `no_new_starts`
    // is asked to stop nothing more is handed out.
    InspectionQueue(RequestSource source, std::size_t room, std::size_t loops, RunLimits limits = {},
                    std::stop_token no_new_starts = {});
    ~InspectionQueue();
    InspectionQueue(const InspectionQueue&) = delete;
    InspectionQueue& operator=(const InspectionQueue&) = delete;

    // The next request, when there is room for its outcome; until then the
    // calling lane waits without blocking its loop.
    asio::awaitable<std::optional<PlannedRequest>> next();
    // Waits until `not_before`, then for the next start slot the rate allows
    // (a retry's); false, at once, when nothing more is to start.
    asio::awaitable<bool> pace(asio::steady_timer::time_point not_before);
    // Never waits for the writer.
    void deliver(InspectionOutcome outcome);
    // Called by the thread that ran `loop` once it has returned and before
    // the loop goes: nothing will be handed to it from then on.
    void loop_ended(const asio::execution_context& loop);
    // `count` of the loops will never run (their threads could not start).
    void loops_never_started(std::size_t count);

    // The writer: hands every outcome to `sink` as it arrives, until every
    // loop has ended and none is left.
    void write_all(const OutcomeSink& sink);
    // Every outcome delivered and not yet written, for a run with no writer
    // (whose room must hold them all).
    std::vector<InspectionOutcome> take_delivered();

private:
    // A lane waiting for room: `wake` posts its wake-up to its loop.
    struct Waiter {
        const asio::execution_context* loop;
        std::function<void()> wake;
    };
    void wake_waiting();
    bool starts_stopped() const { return stopped_ || no_new_starts_.stop_requested(); }
    // Puts the calling lane's `timer` on the waiting list, to go off at
    // `until` or when woken; under the lock.
    void wait_on(const asio::any_io_executor& executor, const std::shared_ptr<asio::steady_timer>& timer,
                 asio::steady_timer::time_point until);

    std::mutex mutex_;
    std::condition_variable arrived_;  // an outcome came or a loop ended
    RequestSource source_;
    std::size_t room_;
    std::size_t loops_;
    std::deque<InspectionOutcome> delivered_;
    std::vector<Waiter> waiting_;
    bool writing_ = false;  // the writer's sink has an outcome
    bool stopped_ = false;  // the sink said stop
    bool spent_ = false;    // nothing is left to hand out
    StartGate gate_;
    std::stop_token no_new_starts_;
    std::optional<std::stop_callback<std::function<void()>>> wake_on_stop_;
};

// Runs up to `lanes` inspections at a time on the calling coroutine's
// executor, each lane taking the queue's next request whenever its previous
// inspection has ended, until the queue has none left. A lane is made only
// for a request the queue has handed out, so `lanes` may be any number: it
// costs no more than the requests there are. A failure is captured in its
// outcome and never touches the others.
// With `retry`, an inspection whose failure may pass is made again after a
// wait (see RetryPolicy), each attempt paced like a start; its outcome is
// the last attempt's, with a note of each earlier one.
asio::awaitable<void> run_lanes(InspectionQueue& queue, InspectionFunction inspection, std::size_t lanes,
                                RetryPolicy retry = {});

// The whole list on the calling coroutine's executor, at most `bound` at a
// time, started in input order; outcomes in completion order. `bound` must be
// at least 1 (callers refuse 0; it is treated as 1 here so a mistake can never
// hang the run).
asio::awaitable<std::vector<InspectionOutcome>> run_inspections(std::vector<RequestOptions> requests,
                                                                InspectionFunction inspection, std::size_t bound);

// Hands out the list's records in order, positions counting from 1.
RequestSource request_list_source(std::vector<RequestOptions> requests);

}  // namespace sondo
