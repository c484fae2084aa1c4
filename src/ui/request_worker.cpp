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

#include "http_client/fatal_error.hpp"
#include "http_client/inspect.hpp"

namespace sondo {

namespace {

void report_failure(const std::string& message) {
    const std::string line = "Request failed: " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

asio::awaitable<void> run_batch(const std::vector<RequestOptions>& requests, std::shared_ptr<HttpClient> client,
                                std::vector<InspectionResult>& results) {
    for (const RequestOptions& options : requests) {
        std::expected<InspectionResult, InspectionError> outcome =
            std::unexpected(InspectionError{"the inspection ended unexpectedly"});
        try {
            outcome = co_await inspect(options, client);
        } catch (const std::exception& error) {
            outcome = std::unexpected(InspectionError{error.what()});
        }
        if (outcome)
            results.push_back(std::move(*outcome));
        else
            report_failure(outcome.error().message);
    }
}

}  // namespace

void request_worker(Sender<WorkerMessage> sender, std::vector<RequestOptions> requests, SharedHttpClient client) {
    std::optional<asio::io_context> io;
    try {
        io.emplace();
    } catch (const std::system_error& error) {
        fail_fatally("Failed to create runtime", error.what());  // as the command line says it
    }
    std::vector<InspectionResult> results;
    {
        // Held until the whole batch has ended, however it ends.
        std::scoped_lock lock(client->mutex);
        asio::co_spawn(*io, run_batch(requests, client->client, results), asio::detached);
        io->run();
    }
    WorkerMessage message = results.empty() ? WorkerMessage{WorkerErrorText{kAllRequestsFailed}}
                                            : WorkerMessage{WorkerResults{std::move(results)}};
    // A closed window has dropped the receiving end; nobody waits any more.
    (void)sender.send(std::move(message));
}

Receiver<WorkerMessage> launch_worker(std::vector<RequestOptions> requests, SharedHttpClient client) {
    auto [sender, receiver] = make_channel<WorkerMessage>();
    try {
        std::thread(request_worker, std::move(sender), std::move(requests), std::move(client)).detach();
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
    return std::move(receiver);
}

}  // namespace sondo
