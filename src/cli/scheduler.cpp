#include "cli/scheduler.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace sondo {

namespace {

// Everything the lanes share. All of it is touched from the one thread that
// runs the executor, so no locking is needed.
struct SchedulerState {
    explicit SchedulerState(asio::any_io_executor executor) : all_done(std::move(executor)) {}

    std::vector<RequestOptions> requests;
    InspectionFunction inspection;
    std::size_t next = 0;          // next request to start, in input order
    std::size_t running_lanes = 0;
    std::vector<InspectionOutcome> outcomes;  // completion order
    asio::steady_timer all_done;   // cancelled when the last lane ends
};

asio::awaitable<std::expected<InspectionResult, std::string>> run_one(
    const InspectionFunction& inspection, RequestOptions copy) {
    // An exception escaping an inspection would take the whole run down with
    // it; it becomes that inspection's failure instead.
    std::string failure;
    try {
        auto result = co_await inspection(std::move(copy));
        if (result) co_return std::move(*result);
        co_return std::unexpected(std::move(result.error().message));
    } catch (const std::exception& e) {
        failure = e.what();
    }
    co_return std::unexpected(std::move(failure));
}

// A lane holds one slot of the bound: it starts the next request in input
// order whenever its previous one has finished, until none remain.
asio::awaitable<void> lane(std::shared_ptr<SchedulerState> state) {
    while (state->next < state->requests.size()) {
        const std::size_t index = state->next++;
        auto result = co_await run_one(state->inspection, state->requests[index]);
        state->outcomes.push_back(
            InspectionOutcome{std::move(state->requests[index]), std::move(result)});
    }
    if (--state->running_lanes == 0) state->all_done.cancel();
}

}  // namespace

asio::awaitable<std::vector<InspectionOutcome>> run_inspections(
    std::vector<RequestOptions> requests, InspectionFunction inspection, std::size_t bound) {
    if (requests.empty()) co_return std::vector<InspectionOutcome>{};

    auto executor = co_await asio::this_coro::executor;
    auto state = std::make_shared<SchedulerState>(executor);
    state->requests = std::move(requests);
    state->inspection = std::move(inspection);
    state->outcomes.reserve(state->requests.size());
    state->all_done.expires_at(asio::steady_timer::time_point::max());

    const std::size_t lanes = std::clamp<std::size_t>(bound, 1, state->requests.size());
    state->running_lanes = lanes;
    // Lanes start in spawn order, so the first `lanes` requests start in input order.
    for (std::size_t i = 0; i < lanes; ++i) asio::co_spawn(executor, lane(state), asio::detached);

    while (state->running_lanes > 0) {
        std::error_code cancelled;  // the expected wake-up
        co_await state->all_done.async_wait(asio::redirect_error(asio::use_awaitable, cancelled));
    }
    // The lanes are gone; only the outcomes are left to hand back.
    co_return std::move(state->outcomes);
}

}  // namespace sondo
