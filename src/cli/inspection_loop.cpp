/*
 * Drives inspections from one shared queue on one or more event loops. inspect_on_loops divides
 * the bound into lanes, starts a thread for each loop but the first, and runs that one itself
 * through run_loop. The loops share the queue, and also the client when the caller gives one.
 * inspect_on_one_loop is the single-threaded case that gathers outcomes in a vector.
 */
#include "cli/inspection_loop.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "http_client/fatal_error.hpp"
#include "http_client/http_client.hpp"
#include "http_client/inspect.hpp"

namespace sondo {

namespace {

std::unique_ptr<asio::io_context> create_event_loop() {
    try {
        return std::make_unique<asio::io_context>(1);  // one thread runs it
    } catch (const std::system_error& e) {
        fail_fatally("Failed to create runtime", e.what());
    }
}

// One loop running `lanes` lanes of the queue to the end.
void run_loop(InspectionQueue& queue, std::size_t lanes, std::shared_ptr<HttpClient> client) {
    if (!client) client = build_shared_client();
    std::unique_ptr<asio::io_context> loop = create_event_loop();
    InspectionFunction inspection = [client](RequestOptions options) {
        return inspect_traced(std::move(options), client);
    };
    client.reset();  // the inspection function holds it from here on
    std::exception_ptr failure;
    // This only queues the coroutine; it starts inside run(). The completion handler runs there
    // too, so writing to the local failure by reference is sound.
    asio::co_spawn(*loop, run_lanes(queue, std::move(inspection), lanes),
                   [&failure](std::exception_ptr e) { failure = e; });
    loop->run();
    loop.reset();
    // run_lanes captures every inspection's failure; anything here is a bug.
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

// hardware_concurrency may return 0 when the count is unknown, hence the floor of one.
std::size_t default_worker_threads() { return std::max(1u, std::thread::hardware_concurrency()); }

void inspect_on_loops(RequestSource source, OutcomeSink sink, std::size_t bound, std::size_t threads,
                      std::shared_ptr<HttpClient> client) {
    bound = std::max<std::size_t>(bound, 1);
    // More loops than the bound would leave some without a lane: a bound of 3 with 8 threads gives
    // 3 loops of one lane each.
    const std::size_t loops = std::clamp<std::size_t>(threads, 1, bound);
    InspectionQueue queue(std::move(source), std::move(sink));
    std::vector<std::thread> workers;
    workers.reserve(loops - 1);
    for (std::size_t i = 1; i < loops; ++i) {
        // The bound is split as evenly as it goes; the first loops take the rest.
        const std::size_t lanes = bound / loops + (i < bound % loops ? 1 : 0);
        try {
            workers.emplace_back([&queue, lanes, client] { run_loop(queue, lanes, client); });
        } catch (const std::system_error& e) {
            fail_fatally("Failed to create runtime", e.what());
        }
    }
    // The calling thread is loop 0, so it gets an extra lane whenever there is a remainder. A
    // bound of 10 over 4 loops gives 3 here, then 3, 2 and 2 on the workers.
    run_loop(queue, bound / loops + (bound % loops > 0 ? 1 : 0), std::move(client));
    // The workers refer to the local queue, so they must all end before this function returns.
    for (auto& worker : workers) worker.join();
}

std::vector<InspectionOutcome> inspect_on_one_loop(std::vector<RequestOptions> requests, std::size_t bound) {
    std::vector<InspectionOutcome> outcomes;
    outcomes.reserve(requests.size());
    inspect_on_loops(request_list_source(std::move(requests)),
                     [&outcomes](InspectionOutcome outcome) {
                         // No lock is needed: with one thread asked for, the sink runs on the
                         // calling thread.
                         outcomes.push_back(std::move(outcome));
                         return true;
                     },
                     bound, 1);
    return outcomes;
}

}  // namespace sondo
