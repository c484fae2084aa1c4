#include "cli/inspection_loop.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <system_error>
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

}  // namespace

std::vector<InspectionOutcome> inspect_on_one_loop(std::vector<RequestOptions> requests, std::size_t bound) {
    std::shared_ptr<HttpClient> shared_client = build_shared_client();
    std::unique_ptr<asio::io_context> loop = create_event_loop();

    InspectionFunction inspection = [shared_client](RequestOptions options) {
        return inspect(std::move(options), shared_client);
    };
    shared_client.reset();  // the inspection function holds it from here on

    std::vector<InspectionOutcome> outcomes;
    std::exception_ptr failure;
    asio::co_spawn(*loop, run_inspections(std::move(requests), std::move(inspection), bound),
                   [&](std::exception_ptr e, std::vector<InspectionOutcome> done) {
                       failure = e;
                       outcomes = std::move(done);
                   });
    loop->run();
    loop.reset();
    // The scheduler captures every inspection's failure; anything here is a bug.
    if (failure) std::rethrow_exception(failure);
    return outcomes;
}

}  // namespace sondo
