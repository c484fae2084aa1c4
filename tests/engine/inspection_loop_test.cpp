// The run engine on several event loops against the loopback fixtures: the
// settings it is handed reach every loop's inspections.

#include "engine/inspection_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixture_process.hpp"

namespace sondo {
namespace {

using test::FixtureProcess;

TEST(InspectionLoops, EveryLoopInspectsWithTheSettingsHandedIn) {
    FixtureProcess pages("http_fixture.py");
    FixtureProcess echo("echo_server.py", {"--routes", R"({"/": {"body": "203.0.113.7\n"}})"});
    EngineSettings settings;
    settings.network.echo_urls = {"http://127.0.0.1:" + std::to_string(echo.port()) + "/"};

    constexpr std::size_t kRequests = 12;
    std::vector<RequestOptions> requests(kRequests);
    for (std::size_t i = 0; i < kRequests; ++i)
        requests[i].url = "127.0.0.1:" + std::to_string(pages.port()) + "/echo?n=" + std::to_string(i);
    std::vector<InspectionOutcome> outcomes;
    auto ran = inspect_on_loops(
        request_list_source(requests),
        [&outcomes](InspectionOutcome outcome) {
            outcomes.push_back(std::move(outcome));
            return true;
        },
        RunPlan{.bound = 6, .threads = 2}, settings);
    ASSERT_TRUE(ran) << ran.error().message();

    ASSERT_EQ(outcomes.size(), kRequests);
    std::vector<std::size_t> positions;
    for (const auto& outcome : outcomes) {
        ASSERT_TRUE(outcome.result) << outcome.result.error().message();
        EXPECT_NE(std::ranges::find(outcome.result->client_ips, "Public: 203.0.113.7"),
                  outcome.result->client_ips.end())
            << outcome.options.url;
        // A literal address needs no name server.
        EXPECT_EQ(outcome.result->server_ips, std::vector<std::string>{"127.0.0.1"});
        positions.push_back(outcome.position);
    }
    std::ranges::sort(positions);
    for (std::size_t i = 0; i < kRequests; ++i) EXPECT_EQ(positions[i], i + 1);
}

TEST(InspectionLoops, AnExceptionEscapingALoopOrTheWriterEndsTheRunAsItsFailure) {
    // Before, std::terminate: a throwing source on a loop's thread, a
    // throwing sink on the writer's.
    FixtureProcess pages("http_fixture.py");
    const std::string url = "127.0.0.1:" + std::to_string(pages.port()) + "/status/200";
    struct Case {
        RequestSource source;
        OutcomeSink sink;
        std::string message;
    };
    RequestOptions page;
    page.url = url;
    int handed_out = 0;
    const std::vector<Case> cases = {
        {[&]() -> std::optional<PlannedRequest> {
             if (++handed_out > 3) throw std::runtime_error("the source broke");
             return PlannedRequest{.options = page};
         },
         [](InspectionOutcome) { return true; }, "Inspection loop failed: the source broke"},
        {request_list_source(std::vector<RequestOptions>(8, page)),
         [](InspectionOutcome) -> bool { throw std::runtime_error("the sink broke"); },
         "Writing the results failed: the sink broke"},
    };
    for (const Case& c : cases) {
        auto ran = inspect_on_loops(c.source, c.sink, RunPlan{.bound = 4, .threads = 4}, EngineSettings{});
        ASSERT_FALSE(ran) << c.message;
        EXPECT_EQ(ran.error().message(), c.message);
    }
}

}  // namespace
}  // namespace sondo
