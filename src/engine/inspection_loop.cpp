#include "engine/inspection_loop.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include "http_client/fatal_error.hpp"
#include "http_client/client_builders.hpp"
#include "engine/inspect.hpp"
#include "io/log_channel.hpp"

namespace sondo {

namespace {

// One loop running `lanes` lanes of the queue to the end, or until a stop
// request; the loop goes on the thread that ran it, and with it whatever a
// stop left in flight.
void run_loop(std::unique_ptr<asio::io_context> loop, InspectionQueue& queue, std::size_t lanes, std::shared_ptr<HttpClient> client,
              const std::shared_ptr<const EngineSettings>& settings, std::stop_token stop) {
    if (!client) client = build_shared_client(settings->connection);
    InspectionFunction inspection = [client, settings](RequestOptions options) {
        return inspect_traced(std::move(options), client, settings);
    };
    client.reset();  // the inspection function holds it from here on
    std::exception_ptr failure;
    asio::co_spawn(*loop, run_lanes(queue, std::move(inspection), lanes),
                   [&failure](std::exception_ptr e) { failure = e; });
    {
        std::stop_callback stop_loop(stop, [&loop] { loop->stop(); });
        loop->run();
    }
    queue.loop_ended(*loop);
    loop.reset();
    // run_lanes captures every inspection's failure; anything here is a bug.
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

std::size_t default_worker_threads() { return std::max(1u, std::thread::hardware_concurrency()); }

std::expected<void, std::string> inspect_on_loops(RequestSource source, OutcomeSink sink, const RunPlan& plan,
                                                  const EngineSettings& settings) {
    const std::size_t bound = std::max<std::size_t>(plan.bound, 1);
    const std::size_t count = std::clamp<std::size_t>(plan.threads, 1, bound);
    // Every loop is made before anything runs, so a failure leaves nothing half started.
    std::vector<std::unique_ptr<asio::io_context>> loops;
    try {
        for (std::size_t i = 0; i < count; ++i) {
            auto loop = std::make_unique<asio::io_context>(1);
            // The first timer makes the loop's reactor and its descriptors:
            // here, so that a process out of descriptors fails here too.
            const asio::steady_timer reactor(*loop);
            loops.push_back(std::move(loop));
        }
    } catch (const std::system_error& e) {
        return std::unexpected(e.what());
    }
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
    InspectionQueue queue(std::move(source), bound, count);
    // The bound is split as evenly as it goes; the first loops take the rest.
    const auto lanes_of = [&](std::size_t i) { return bound / count + (i < bound % count ? 1 : 0); };
    // Every loop has a thread of its own: this one is the writer, so a sink
    // that blocks holds up no loop. A writer that throws stops the loops
    // before the exception goes on.
    std::stop_source abandon;
    const std::stop_callback stop_all(plan.stop, [&abandon] { abandon.request_stop(); });
    {
        std::vector<std::jthread> workers;
        workers.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            try {
                workers.emplace_back([&, i, loop = std::move(loops[i])]() mutable {
                    run_loop(std::move(loop), queue, lanes_of(i), plan.client, shared_settings, abandon.get_token());
                });
            } catch (const std::system_error& e) {
                if (i == 0) return std::unexpected(e.what());
                fail_fatally("Failed to create runtime", e.what());
            }
        }
        try {
            queue.write_all(sink);
        } catch (...) {
            abandon.request_stop();
            throw;
        }
    }
    return {};
}

std::vector<InspectionOutcome> inspect_on_one_loop(RequestSource source, std::size_t bound,
                                                   const EngineSettings& settings) {
    std::vector<InspectionOutcome> outcomes;
    auto ran = inspect_on_loops(std::move(source),
                                [&outcomes](InspectionOutcome outcome) {
                                    outcomes.push_back(std::move(outcome));
                                    return true;
                                },
                                RunPlan{.bound = bound}, settings);
    if (!ran) fail_fatally("Failed to create runtime", ran.error());
    return outcomes;
}

}  // namespace sondo
