#include "engine/scheduler.hpp"

#include <algorithm>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/query.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace sondo {

InspectionQueue::InspectionQueue(RequestSource source, std::size_t room, std::size_t loops, RunLimits limits,
                                 std::stop_token no_new_starts)
    : source_(std::move(source)),
      room_(std::max<std::size_t>(room, 1)),
      loops_(loops),
      gate_(limits),
      no_new_starts_(std::move(no_new_starts)) {
    // Lanes waiting for room, a start slot or a retry hear it at once.
    if (no_new_starts_.stop_possible()) {
        wake_on_stop_.emplace(no_new_starts_, std::function<void()>([this] {
                                  const std::scoped_lock lock(mutex_);
                                  wake_waiting();
                              }));
    }
}

InspectionQueue::~InspectionQueue() = default;

void InspectionQueue::wait_on(const asio::any_io_executor& executor, const std::shared_ptr<asio::steady_timer>& timer,
                              asio::steady_timer::time_point until) {
    // The wake-up is posted to this loop, which runs this lane until it
    // waits; an expiry set before the wait still ends it.
    timer->expires_at(until);
    waiting_.push_back({&asio::query(executor, asio::execution::context), [executor, timer] {
                            asio::post(executor, [timer] { timer->expires_at(asio::steady_timer::time_point::min()); });
                        }});
}

asio::awaitable<std::optional<PlannedRequest>> InspectionQueue::next() {
    auto executor = co_await asio::this_coro::executor;
    const auto woken = std::make_shared<asio::steady_timer>(executor);
    std::optional<asio::steady_timer::time_point> slot;  // a start slot the rate gave this lane
    for (;;) {
        {
            const std::scoped_lock lock(mutex_);
            if (starts_stopped() || spent_) co_return std::nullopt;
            const auto now = asio::steady_timer::clock_type::now();
            if (delivered_.size() + (writing_ ? 1 : 0) >= room_) {
                // A slot kept through the wait would start a burst after it.
                slot.reset();
                wait_on(executor, woken, asio::steady_timer::time_point::max());
            } else if (gate_.paced() && !slot) {
                slot = gate_.reserve_start(now);
                continue;
            } else if (slot && *slot > now) {
                wait_on(executor, woken, *slot);
            } else {
                slot.reset();  // taken, or given up when nothing may start
                std::optional<PlannedRequest> request;
                switch (gate_.take(source_, request)) {
                    case StartGate::Take::started: co_return request;
                    case StartGate::Take::spent:
                        // The source is done with; lanes waiting for a slot
                        // or for room end now.
                        spent_ = true;
                        wake_waiting();
                        co_return std::nullopt;
                    case StartGate::Take::wait: wait_on(executor, woken, asio::steady_timer::time_point::max()); break;
                }
            }
        }
        std::error_code expired;  // the wake-up
        co_await woken->async_wait(asio::redirect_error(asio::use_awaitable, expired));
    }
}

asio::awaitable<bool> InspectionQueue::pace(asio::steady_timer::time_point not_before) {
    auto executor = co_await asio::this_coro::executor;
    const auto woken = std::make_shared<asio::steady_timer>(executor);
    std::optional<asio::steady_timer::time_point> slot;
    for (;;) {
        {
            const std::scoped_lock lock(mutex_);
            if (starts_stopped()) co_return false;
            const auto now = asio::steady_timer::clock_type::now();
            if (now < not_before) {
                wait_on(executor, woken, not_before);
            } else {
                if (!gate_.paced()) co_return true;
                if (!slot) slot = gate_.reserve_start(now);
                if (*slot <= now) co_return true;
                wait_on(executor, woken, *slot);
            }
        }
        std::error_code expired;  // the wake-up
        co_await woken->async_wait(asio::redirect_error(asio::use_awaitable, expired));
    }
}

void InspectionQueue::deliver(InspectionOutcome outcome) {
    {
        std::scoped_lock lock(mutex_);
        gate_.ended(outcome.options);
        // A host has room again for what was held back.
        if (gate_.holds_any()) wake_waiting();
        delivered_.push_back(std::move(outcome));
    }
    arrived_.notify_one();
}

void InspectionQueue::loop_ended(const asio::execution_context& loop) {
    {
        std::scoped_lock lock(mutex_);
        std::erase_if(waiting_, [&loop](const Waiter& waiter) { return waiter.loop == &loop; });
        --loops_;
    }
    arrived_.notify_one();
}

void InspectionQueue::loops_never_started(std::size_t count) {
    {
        std::scoped_lock lock(mutex_);
        loops_ -= count;
    }
    arrived_.notify_one();
}

// Under the lock, so that no loop can end and go while its wake-up is posted.
void InspectionQueue::wake_waiting() {
    for (const Waiter& waiter : waiting_) waiter.wake();
    waiting_.clear();
}

void InspectionQueue::write_all(const OutcomeSink& sink) {
    std::unique_lock lock(mutex_);
    for (;;) {
        arrived_.wait(lock, [this] { return !delivered_.empty() || loops_ == 0; });
        if (delivered_.empty()) return;
        InspectionOutcome outcome = std::move(delivered_.front());
        delivered_.pop_front();
        writing_ = true;
        lock.unlock();
        const bool go_on = sink(std::move(outcome));
        lock.lock();
        writing_ = false;
        if (!go_on) stopped_ = true;
        wake_waiting();
    }
}

std::vector<InspectionOutcome> InspectionQueue::take_delivered() {
    std::scoped_lock lock(mutex_);
    std::vector<InspectionOutcome> outcomes(std::make_move_iterator(delivered_.begin()),
                                            std::make_move_iterator(delivered_.end()));
    delivered_.clear();
    return outcomes;
}

namespace {

asio::awaitable<InspectionOutcome> run_one(const InspectionFunction& inspection, RequestOptions options) {
    // An exception escaping an inspection would take the whole run down with
    // it; it becomes that inspection's failure instead.
    InspectionOutcome outcome{RequestOptions{}, std::unexpected(InspectionError{})};
    try {
        TracedInspection traced = co_await inspection(std::move(options));
        if (traced.outcome) {
            outcome.result = std::move(*traced.outcome);
        } else {
            outcome.result = std::unexpected(std::move(traced.outcome.error()));
        }
        outcome.trace = std::move(traced.trace);
        outcome.addresses = std::move(traced.addresses);
        co_return outcome;
    } catch (const std::exception& e) {
        outcome.result = std::unexpected(InspectionError{.cause = e.what()});
    }
    co_return outcome;
}

// What the lanes of one executor share; touched only from the thread that
// runs it.
struct LaneGroup {
    explicit LaneGroup(asio::any_io_executor executor) : all_done(std::move(executor)) {}
    std::size_t running = 0;
    asio::steady_timer all_done;  // cancelled when the last lane ends
};

// A lane holds one slot of the bound, from its first request until the
// queue has none left.
double jitter() {
    thread_local std::mt19937 random{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(random);
}

// One request, tried again while the policy says its failure may pass and
// the run still starts requests; the outcome is the last attempt's.
asio::awaitable<InspectionOutcome> run_with_retries(InspectionQueue& queue, const InspectionFunction& inspection,
                                                    const RequestOptions& options, const RetryPolicy& retry) {
    InspectionOutcome outcome = co_await run_one(inspection, options);
    std::vector<RetryNote> notes;
    for (std::size_t attempt = 1;; ++attempt) {
        const auto wait = retry_wait(outcome.result, attempt, retry, jitter(), std::chrono::system_clock::now());
        if (!wait) break;
        if (!co_await queue.pace(asio::steady_timer::clock_type::now() + *wait)) break;
        notes.push_back({attempt_reason(outcome.result), *wait});
        outcome = co_await run_one(inspection, options);
    }
    outcome.retries = std::move(notes);
    co_return outcome;
}

asio::awaitable<void> lane(InspectionQueue& queue, const InspectionFunction& inspection,
                           std::shared_ptr<LaneGroup> group, PlannedRequest first, const RetryPolicy& retry) {
    std::optional<PlannedRequest> request = std::move(first);
    do {
        InspectionOutcome outcome = co_await run_with_retries(queue, inspection, request->options, retry);
        outcome.options = std::move(request->options);  // the record itself, not the copy
        outcome.position = request->position;
        outcome.www_variant = request->www_variant;
        queue.deliver(std::move(outcome));
    } while ((request = co_await queue.next()));
    if (--group->running == 0) group->all_done.cancel();
}

}  // namespace

asio::awaitable<void> run_lanes(InspectionQueue& queue, InspectionFunction inspection, std::size_t lanes,
                                RetryPolicy retry) {
    auto executor = co_await asio::this_coro::executor;
    auto group = std::make_shared<LaneGroup>(executor);
    group->all_done.expires_at(asio::steady_timer::time_point::max());
    lanes = std::max<std::size_t>(lanes, 1);
    // A lane is made only for a request already taken, so a bound far above
    // the work costs nothing. Lanes start in spawn order, so the first
    // requests start in input order. This loop counts as one more lane while
    // it runs, so lanes that end early cannot signal the end too soon.
    group->running = 1;
    for (std::size_t made = 0; made < lanes; ++made) {
        auto request = co_await queue.next();
        if (!request) break;
        ++group->running;
        asio::co_spawn(executor, lane(queue, inspection, group, std::move(*request), retry), [](std::exception_ptr e) {
            if (e) std::rethrow_exception(e);  // run_one keeps inspections' own exceptions in
        });
    }
    --group->running;
    while (group->running > 0) {
        std::error_code cancelled;  // the expected wake-up
        co_await group->all_done.async_wait(asio::redirect_error(asio::use_awaitable, cancelled));
    }
}

RequestSource request_list_source(std::vector<RequestOptions> requests) {
    return [requests = std::move(requests), next = std::size_t{0}]() mutable -> std::optional<PlannedRequest> {
        if (next == requests.size()) return std::nullopt;
        ++next;
        return PlannedRequest{std::move(requests[next - 1]), next, false};
    };
}

asio::awaitable<std::vector<InspectionOutcome>> run_inspections(std::vector<RequestOptions> requests,
                                                                InspectionFunction inspection, std::size_t bound) {
    std::vector<InspectionOutcome> outcomes;
    if (requests.empty()) co_return outcomes;
    const std::size_t lanes = std::clamp<std::size_t>(bound, 1, requests.size());
    // No writer: there is room for every outcome, taken at the end.
    InspectionQueue queue(request_list_source(std::move(requests)), std::numeric_limits<std::size_t>::max(), 1);
    co_await run_lanes(queue, std::move(inspection), lanes);
    outcomes = queue.take_delivered();
    co_return outcomes;
}

}  // namespace sondo
