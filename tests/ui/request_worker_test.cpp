#include "ui/request_worker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "http_client/client_builders.hpp"
#include "loopback_http_server.hpp"
#include "ui/result_view.hpp"

namespace sondo {
namespace {

using namespace std::chrono_literals;

std::shared_ptr<LockedHttpClient> make_client() {
    auto shared = std::make_shared<LockedHttpClient>();
    shared->client = build_shared_client({}).value();
    return shared;
}

RequestOptions plain_request(const std::string& target) {
    RequestOptions options;
    options.url = target;
    return options;
}

WorkerMessage wait_for(Receiver<WorkerMessage>& receiver) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto message = receiver.try_receive()) return std::move(*message);
        std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "no message from the worker";
    return WorkerErrorText{"timed out"};
}

TEST(RequestWorker, FailuresGoToStandardErrorAndEveryOutcomeComesBackInOrder) {
    test::LoopbackHttpServer server("hello");
    const std::string good = "127.0.0.1:" + std::to_string(server.port()) + "/page";
    const std::string refused = "127.0.0.1:" + std::to_string(test::closed_loopback_port());

    testing::internal::CaptureStderr();
    auto worker = launch_worker({plain_request(refused), plain_request(good), plain_request(good)}, make_client());
    const WorkerMessage message = wait_for(worker.receiver);
    const std::string errors = testing::internal::GetCapturedStderr();

    ASSERT_TRUE(std::holds_alternative<WorkerResults>(message));
    const auto& outcomes = std::get<WorkerResults>(message).outcomes;
    ASSERT_EQ(outcomes.size(), 3U);
    EXPECT_EQ(outcomes[0].options.url, refused);
    ASSERT_FALSE(outcomes[0].result);
    EXPECT_NE(errors.find(outcomes[0].result.error().message()), std::string::npos) << errors;
    for (std::size_t i = 1; i < outcomes.size(); ++i) {
        ASSERT_TRUE(outcomes[i].result);
        EXPECT_EQ(outcomes[i].result->status_code, 200);
        EXPECT_EQ(outcomes[i].result->body, "hello");
        EXPECT_EQ(outcomes[i].result->requested_url, "http://" + good);
    }
    EXPECT_TRUE(errors.starts_with("Request failed: ")) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

TEST(RequestWorker, NoSuccessStillSendsTheFailures) {
    const std::string refused = "127.0.0.1:" + std::to_string(test::closed_loopback_port());
    testing::internal::CaptureStderr();
    auto worker = launch_worker({plain_request(refused)}, make_client());
    const WorkerMessage message = wait_for(worker.receiver);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(std::holds_alternative<WorkerResults>(message));
    const auto& outcomes = std::get<WorkerResults>(message).outcomes;
    ASSERT_EQ(outcomes.size(), 1U);
    EXPECT_FALSE(outcomes[0].result);
    EXPECT_TRUE(compose_result_text(message).starts_with("Error: All requests failed\nRequest failed for http://" +
                                                         refused + ": "));
}

TEST(RequestWorker, InspectsWithTheWindowsSettings) {
    test::LoopbackHttpServer page("hello");
    test::LoopbackHttpServer echo("203.0.113.7\n");
    const std::shared_ptr<LockedHttpClient> client = make_client();
    client->settings.network.echo_urls = {"http://127.0.0.1:" + std::to_string(echo.port()) + "/"};
    auto worker = launch_worker({plain_request("127.0.0.1:" + std::to_string(page.port()))}, client);
    const WorkerMessage message = wait_for(worker.receiver);
    ASSERT_TRUE(std::holds_alternative<WorkerResults>(message));
    const auto& outcomes = std::get<WorkerResults>(message).outcomes;
    ASSERT_EQ(outcomes.size(), 1U);
    ASSERT_TRUE(outcomes[0].result) << outcomes[0].result.error().message();
    EXPECT_NE(std::ranges::find(outcomes[0].result->client_ips, "Public: 203.0.113.7"),
              outcomes[0].result->client_ips.end());
}

TEST(RequestWorker, HoldsTheClientLockForItsBatch) {
    test::LoopbackHttpServer server("x");
    const std::shared_ptr<LockedHttpClient> client = make_client();
    std::unique_lock held(client->mutex);
    auto worker = launch_worker({plain_request("127.0.0.1:" + std::to_string(server.port()))}, client);
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(worker.receiver.try_receive());  // still waiting for the lock
    held.unlock();
    const WorkerMessage message = wait_for(worker.receiver);
    EXPECT_TRUE(std::holds_alternative<WorkerResults>(message));
    // Released by the end of the batch.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    bool free = false;
    while (!free && std::chrono::steady_clock::now() < deadline)
        if (client->mutex.try_lock()) {
            client->mutex.unlock();
            free = true;
        }
    EXPECT_TRUE(free);
}

TEST(RequestWorker, ClosingTheWindowStopsAndJoinsTheWorker) {
    // A server that takes the connection and never answers: the inspection
    // would wait out its whole time limit.
    asio::io_context context;
    asio::ip::tcp::acceptor silent(context, {asio::ip::make_address("127.0.0.1"), 0});
    const std::shared_ptr<LockedHttpClient> client = make_client();
    const auto start = std::chrono::steady_clock::now();
    {
        auto worker =
            launch_worker({plain_request("127.0.0.1:" + std::to_string(silent.local_endpoint().port()))}, client);
        // The request is in flight once its connection arrives.
        const asio::ip::tcp::socket taken = silent.accept();
    }  // the window goes away
    // Nothing of the worker is left running: its reference is gone already.
    EXPECT_EQ(client.use_count(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // And the client is free for the next batch.
    EXPECT_TRUE(client->mutex.try_lock());
    client->mutex.unlock();
}

}  // namespace
}  // namespace sondo
