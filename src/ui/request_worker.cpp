#include "ui/request_worker.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "cli/scheduler.hpp"
#include "http_client/inspect.hpp"

namespace sondo {

namespace {

void report_failure(const std::string& message) {
    const std::string line = "Request failed: " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// The batch through the command line's scheduler: one lane, one inspection
// after another in list order.
asio::awaitable<void> run_batch(std::vector<RequestOptions> requests, std::shared_ptr<HttpClient> client,
                                std::vector<InspectionOutcome>& outcomes) {
    InspectionQueue queue(request_list_source(std::move(requests)), [&outcomes](InspectionOutcome outcome) {
        if (!outcome.result) report_failure(outcome.result.error());
        outcomes.push_back(std::move(outcome));
        return true;
    });
    InspectionFunction inspection = [client](RequestOptions options) {
        return inspect_traced(std::move(options), client);
    };
    co_await run_lanes(queue, std::move(inspection), 1);
}

}  // namespace

void request_worker(std::stop_token stop, Sender<WorkerMessage> sender, std::vector<RequestOptions> requests,
                    SharedHttpClient client) {
    std::optional<asio::io_context> io;
    try {
        io.emplace();
    } catch (const std::system_error& error) {
        // The window shows it; the process and the window go on.
        (void)sender.send(WorkerErrorText{std::string("Error: Failed to create runtime: ") + error.what()});
        return;
    }
    std::vector<InspectionOutcome> outcomes;
    {
        // Held until the whole batch has ended, however it ends.
        std::scoped_lock lock(client->mutex);
        // A closing window stops the loop; what is in flight is dropped with it.
        std::stop_callback stop_loop(stop, [&io] { io->stop(); });
        asio::co_spawn(*io, run_batch(std::move(requests), client->client, outcomes), asio::detached);
        io->run();
    }
    if (stop.stop_requested()) return;
    WorkerMessage message = outcomes.empty() ? WorkerMessage{WorkerErrorText{kAllRequestsFailed}}
                                             : WorkerMessage{WorkerResults{std::move(outcomes)}};
    // A closed window has dropped the receiving end; nobody waits any more.
    (void)sender.send(std::move(message));
}

RunningWorker launch_worker(std::vector<RequestOptions> requests, SharedHttpClient client) {
    auto [sender, receiver] = make_channel<WorkerMessage>();
    try {
        std::jthread thread(request_worker, std::move(sender), std::move(requests), std::move(client));
        return RunningWorker{std::move(receiver), std::move(thread)};
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
}

}  // namespace sondo
