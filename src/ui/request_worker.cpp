#include "ui/request_worker.hpp"

#include <cstdio>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/inspection_loop.hpp"

namespace sondo {

namespace {

void report_failure(const std::string& message) {
    const std::string line = "Request failed: " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void request_worker(std::stop_token stop, Sender<WorkerMessage> sender, std::vector<RequestOptions> requests,
                    std::shared_ptr<LockedHttpClient> client) {
    std::vector<InspectionOutcome> outcomes;
    std::expected<void, RunFailure> ran;
    {
        // Held until the whole batch has ended, however it ends.
        std::scoped_lock lock(client->mutex);
        // One inspection after another in list order, on the window's client;
        // a closing window stops the loop and drops what is in flight.
        ran = inspect_on_loops(
            request_list_source(std::move(requests)),
            [&outcomes](InspectionOutcome outcome) {
                if (!outcome.result) report_failure(outcome.result.error().message());
                outcomes.push_back(std::move(outcome));
                return true;
            },
            RunPlan{.bound = 1, .threads = 1, .client = client->client, .stop = stop}, client->settings);
    }
    if (!ran) {
        // The window shows it; the process and the window go on.
        (void)sender.send(WorkerErrorText{"Error: " + ran.error().message()});
        return;
    }
    if (stop.stop_requested()) return;
    WorkerMessage message = outcomes.empty() ? WorkerMessage{WorkerErrorText{kAllRequestsFailed}}
                                             : WorkerMessage{WorkerResults{std::move(outcomes)}};
    // A closed window has dropped the receiving end; nobody waits any more.
    (void)sender.send(std::move(message));
}

RunningWorker launch_worker(std::vector<RequestOptions> requests, std::shared_ptr<LockedHttpClient> client) {
    auto [sender, receiver] = make_channel<WorkerMessage>();
    try {
        std::jthread thread(request_worker, std::move(sender), std::move(requests), std::move(client));
        return RunningWorker{std::move(receiver), std::move(thread)};
    } catch (const std::system_error&) {
        // The window shows it in place of results; the process and the window go on.
        std::fputs("failed to spawn thread\n", stderr);
        auto [failed, told] = make_channel<WorkerMessage>();
        (void)failed.send(WorkerErrorText{"Error: failed to spawn thread"});
        return RunningWorker{std::move(told), std::jthread()};
    }
}

}  // namespace sondo
