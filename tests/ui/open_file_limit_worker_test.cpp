// The window's worker when the process has no descriptor left: the window
// shows why, and the process goes on.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <variant>

#include "http_client/client_builders.hpp"
#include "open_file_limit.hpp"
#include "ui/request_worker.hpp"
#include "ui/result_view.hpp"

namespace sondo {
namespace {

using namespace std::chrono_literals;

TEST(OpenFileLimit, AWorkerWithoutItsEventLoopShowsWhy) {
    if (test::kSanitized) GTEST_SKIP() << "the sanitizers need descriptors of their own";
    auto client = std::make_shared<LockedHttpClient>();
    client->client = build_shared_client({}).value();
    RequestOptions options;
    options.url = "127.0.0.1:1";
    std::optional<WorkerMessage> message;
    {
        test::OpenFileLimit none(0);  // the loop cannot watch anything
        auto worker = launch_worker({options}, client);
        for (auto waited = 0ms; !message && waited < 60s; waited += 10ms) {
            message = worker.receiver.try_receive();
            std::this_thread::sleep_for(10ms);
        }
    }
    ASSERT_TRUE(message);
    ASSERT_TRUE(std::holds_alternative<WorkerErrorText>(*message));
    EXPECT_EQ(compose_result_text(*message),
              "Error: Failed to create runtime: eventfd_select_interrupter: Too many open files");
}

}  // namespace
}  // namespace sondo
