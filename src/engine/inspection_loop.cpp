#include "engine/inspection_loop.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include "engine/inspect.hpp"
#include "http_client/client_builders.hpp"
#include "io/log_channel.hpp"

namespace sondo {

namespace {

constexpr const char* kRuntimeFailure = "Failed to create runtime";

// One loop with the client its inspections go through.
struct Loop {
    std::unique_ptr<asio::io_context> context;
    std::shared_ptr<HttpClient> client;
};

// The first failure of a run, from whichever thread it came; it stops
// every loop.
class RunFailures {
public:
    explicit RunFailures(std::stop_source stop) : stop_(std::move(stop)) {}

    void record(RunFailure failure) {
        {
            const std::scoped_lock lock(mutex_);
            if (!first_) first_ = std::move(failure);
        }
        stop_.request_stop();
    }

    std::optional<RunFailure> first() {
        const std::scoped_lock lock(mutex_);
        return first_;
    }

private:
    std::mutex mutex_;
    std::stop_source stop_;
    std::optional<RunFailure> first_;
};

// One loop running `lanes` lanes of the queue to the end, or until a stop
// request; what a stop left in flight goes with the loop.
void run_loop(Loop& loop, InspectionQueue& queue, std::size_t lanes, const RetryPolicy& retry,
              const std::shared_ptr<const EngineSettings>& settings, std::stop_token stop) {
    InspectionFunction inspection = [client = std::move(loop.client), settings](RequestOptions options) {
        return inspect_traced(std::move(options), client, settings);
    };
    std::exception_ptr failure;
    asio::co_spawn(*loop.context, run_lanes(queue, std::move(inspection), lanes, retry),
                   [&failure](std::exception_ptr e) { failure = e; });
    {
        std::stop_callback stop_loop(stop, [&loop] { loop.context->stop(); });
        loop.context->run();
    }
    // run_lanes captures every inspection's failure; anything here is a bug
    // (or a source that threw), for the loop's edge to take.
    if (failure) std::rethrow_exception(failure);
}

// The loop's edge: an exception escaping a loop would end the process on a
// thread of its own, and in the window the window with it. It ends the run.
// On every path the queue hears that the loop has ended before it goes, so
// the writer neither waits for it nor wakes it once gone.
void run_loop_to_its_edge(Loop loop, InspectionQueue& queue, std::size_t lanes, const RetryPolicy& retry,
                          const std::shared_ptr<const EngineSettings>& settings, std::stop_token stop,
                          RunFailures& failures) {
    try {
        run_loop(loop, queue, lanes, retry, settings, std::move(stop));
    } catch (const std::exception& e) {
        failures.record({"Inspection loop failed", e.what()});
    } catch (...) {
        failures.record({"Inspection loop failed", "unknown exception"});
    }
    queue.loop_ended(*loop.context);
    loop.context.reset();
}

// Every loop and its client, made before anything runs, so a failure
// leaves nothing half started.
std::expected<std::vector<Loop>, RunFailure> make_loops(std::size_t count, const RunPlan& plan,
                                                        const EngineSettings& settings) {
    std::vector<Loop> loops;
    try {
        for (std::size_t i = 0; i < count; ++i) {
            Loop loop{std::make_unique<asio::io_context>(1), plan.client};
            // The first timer makes the loop's reactor and its descriptors:
            // here, so that a process out of descriptors fails here too.
            const asio::steady_timer reactor(*loop.context);
            loops.push_back(std::move(loop));
        }
    } catch (const std::system_error& e) {
        return std::unexpected(RunFailure{kRuntimeFailure, e.what()});
    }
    // Each loop a client and connection pool of its own unless one is given:
    // libcurl cannot share one pool between threads at once.
    for (Loop& loop : loops) {
        if (loop.client) continue;
        auto client = build_shared_client(settings.connection);
        if (!client) return std::unexpected(RunFailure{"Failed to create HTTP client", client.error()});
        loop.client = *std::move(client);
    }
    return loops;
}

}  // namespace

std::size_t default_worker_threads() { return std::max(1u, std::thread::hardware_concurrency()); }

std::expected<void, RunFailure> inspect_on_loops(RequestSource source, OutcomeSink sink, const RunPlan& plan,
                                                 const EngineSettings& settings) {
    const std::size_t bound = std::max<std::size_t>(plan.bound, 1);
    const std::size_t count = std::clamp<std::size_t>(plan.threads, 1, bound);
    auto loops = make_loops(count, plan, settings);
    if (!loops) return std::unexpected(std::move(loops.error()));
    static spdlog::logger& log = open_log_channel("run");
    log.debug("{} inspection{} at a time on {} event loop{}", bound, bound == 1 ? "" : "s", count,
              count == 1 ? "" : "s");
    // Read-only from here on, by every loop's thread.
    const auto shared_settings = std::make_shared<const EngineSettings>(settings);
    // The writer may fall behind by as many outcomes as the bound before the
    // lanes take no new request. The lanes wait for room before a request,
    // never with one in flight (a wait in `deliver` would hold up the loop and
    // every transfer on it): a stalled reader leaves at most twice the bound's
    // results behind, and what is running ends in its own time.
    InspectionQueue queue(std::move(source), bound, count, plan.limits, plan.no_new_starts);
    // The caller's stop, or the run's own failure, ends every loop.
    std::stop_source stop_all;
    const std::stop_callback caller_stop(plan.stop, [&stop_all] { stop_all.request_stop(); });
    RunFailures failures(stop_all);
    // The bound is split as evenly as it goes; the first loops take the rest.
    const auto lanes_of = [&](std::size_t i) { return bound / count + (i < bound % count ? 1 : 0); };
    {
        // Every loop has a thread of its own: this one is the writer, so a
        // sink that blocks holds up no loop.
        std::vector<std::jthread> workers;
        workers.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            try {
                workers.emplace_back([&, i, loop = std::move((*loops)[i])]() mutable {
                    run_loop_to_its_edge(std::move(loop), queue, lanes_of(i), plan.retry, shared_settings,
                                         stop_all.get_token(), failures);
                });
            } catch (const std::system_error& e) {
                // The loops already running stop before the run reports it.
                failures.record({kRuntimeFailure, e.what()});
                queue.loops_never_started(count - i);
                break;
            }
        }
        try {
            queue.write_all(sink);
        } catch (const std::exception& e) {
            failures.record({"Writing the results failed", e.what()});
        } catch (...) {
            failures.record({"Writing the results failed", "unknown exception"});
        }
    }
    if (auto failure = failures.first()) return std::unexpected(*std::move(failure));
    return {};
}

std::expected<std::vector<InspectionOutcome>, RunFailure> inspect_on_one_loop(RequestSource source, std::size_t bound,
                                                                              const EngineSettings& settings) {
    std::vector<InspectionOutcome> outcomes;
    auto ran = inspect_on_loops(
        std::move(source),
        [&outcomes](InspectionOutcome outcome) {
            outcomes.push_back(std::move(outcome));
            return true;
        },
        RunPlan{.bound = bound}, settings);
    if (!ran) return std::unexpected(std::move(ran.error()));
    return outcomes;
}

}  // namespace sondo
