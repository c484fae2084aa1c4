#include "engine/scheduler.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>

namespace sondo {
namespace {

using namespace std::chrono_literals;

// Fake inspections: the target text names its delay in milliseconds, and a
// target beginning with "fail" ends with an error; a target "throw" throws.
struct FakeInspections {
    std::vector<std::string> started;
    std::size_t in_flight = 0;
    std::size_t most_in_flight = 0;

    InspectionFunction function() {
        return [this](RequestOptions options) -> asio::awaitable<TracedInspection> {
            started.push_back(options.url);
            most_in_flight = std::max(most_in_flight, ++in_flight);
            const auto digits = options.url.find_first_of("0123456789");
            const int delay = digits == std::string::npos ? 0 : std::stoi(options.url.substr(digits));
            asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(delay));
            co_await timer.async_wait(asio::use_awaitable);
            --in_flight;
            if (options.url == "throw") throw std::runtime_error("thrown");
            if (options.url.starts_with("fail")) {
                co_return TracedInspection{std::unexpected(InspectionError{.cause = "failed " + options.url}), {}};
            }
            InspectionResult result;
            result.requested_url = "http://" + options.url + "/";
            co_return TracedInspection{std::move(result), {}};
        };
    }
};

std::vector<RequestOptions> requests(std::initializer_list<const char*> targets) {
    std::vector<RequestOptions> list;
    for (const char* target : targets) {
        RequestOptions options;
        options.url = target;
        options.timeout = 7;
        list.push_back(options);
    }
    return list;
}

std::vector<InspectionOutcome> run(std::vector<RequestOptions> list, InspectionFunction f, std::size_t bound) {
    asio::io_context loop;
    auto future = asio::co_spawn(loop, run_inspections(std::move(list), std::move(f), bound), asio::use_future);
    loop.run();
    return future.get();
}

std::vector<std::string> order(const std::vector<InspectionOutcome>& outcomes) {
    std::vector<std::string> urls;
    for (const auto& outcome : outcomes) urls.push_back(outcome.options.url);
    return urls;
}

TEST(RunInspections, EmptyListReturnsAtOnce) {
    FakeInspections fake;
    EXPECT_TRUE(run({}, fake.function(), 3).empty());
    EXPECT_TRUE(fake.started.empty());
}

TEST(RunInspections, BoundOneRunsInInputOrderOneAtATime) {
    FakeInspections fake;
    const auto outcomes = run(requests({"a30", "b1", "c10"}), fake.function(), 1);
    EXPECT_EQ(order(outcomes), (std::vector<std::string>{"a30", "b1", "c10"}));
    EXPECT_EQ(fake.most_in_flight, 1u);
}

TEST(RunInspections, OutcomesInCompletionOrderSlowFirst) {
    FakeInspections fake;
    const auto outcomes = run(requests({"slow200", "fast1", "fast2"}), fake.function(), 2);
    EXPECT_EQ(fake.started, (std::vector<std::string>{"slow200", "fast1", "fast2"}));
    EXPECT_EQ(order(outcomes), (std::vector<std::string>{"fast1", "fast2", "slow200"}));
    EXPECT_EQ(fake.most_in_flight, 2u);
}

TEST(RunInspections, NeverMoreThanTheBoundInFlight) {
    FakeInspections fake;
    auto list = requests({});
    for (int i = 0; i < 40; ++i) {
        RequestOptions options;
        options.url = "t" + std::to_string(i % 7);
        list.push_back(options);
    }
    const auto outcomes = run(list, fake.function(), 5);
    EXPECT_EQ(outcomes.size(), 40u);
    EXPECT_EQ(fake.most_in_flight, 5u);
    std::vector<std::string> expected_starts;
    for (const auto& options : list) expected_starts.push_back(options.url);
    EXPECT_EQ(fake.started, expected_starts);
}

TEST(RunInspections, BoundAboveTheListStartsAllAtOnce) {
    FakeInspections fake;
    const auto outcomes = run(requests({"a5", "b5", "c5"}), fake.function(), 100);
    EXPECT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(fake.most_in_flight, 3u);
}

TEST(RunInspections, FailuresStayInTheirOwnOutcome) {
    FakeInspections fake;
    const auto outcomes = run(requests({"fail1", "throw", "ok30"}), fake.function(), 2);
    ASSERT_EQ(outcomes.size(), 3u);
    std::map<std::string, const InspectionOutcome*> by_url;
    for (const auto& outcome : outcomes) by_url[outcome.options.url] = &outcome;
    EXPECT_EQ(by_url["fail1"]->result.error().message(), "failed fail1");
    EXPECT_EQ(by_url["fail1"]->options.timeout, 7u);  // the record passed in, unchanged
    EXPECT_EQ(by_url["throw"]->result.error().message(), "thrown");
    ASSERT_TRUE(by_url["ok30"]->result);
    EXPECT_EQ(by_url["ok30"]->result->requested_url, "http://ok30/");
}

TEST(RunInspections, BoundZeroNeverHangs) {
    FakeInspections fake;
    EXPECT_EQ(run(requests({"a1", "b1"}), fake.function(), 0).size(), 2u);
    EXPECT_EQ(fake.most_in_flight, 1u);
}

// Lanes on two loops, each run by a thread of its own, share one queue and one
// writer: the bound holds across both, every request gets exactly one
// outcome, outcomes arrive in completion order, and the sink is never
// entered twice at once.
TEST(InspectionQueue, LanesOnTwoThreadsShareOneBound) {
    std::atomic<int> in_flight = 0;
    std::atomic<int> most_in_flight = 0;
    std::atomic<int> finished = 0;
    InspectionFunction inspection = [&](RequestOptions options) -> asio::awaitable<TracedInspection> {
        const int now = ++in_flight;
        for (int seen = most_in_flight; now > seen && !most_in_flight.compare_exchange_weak(seen, now);) {
        }
        asio::steady_timer timer(co_await asio::this_coro::executor);
        if (options.url == "slow") {
            // Ends only after every other one, however slow the machine.
            while (finished < 200) {
                timer.expires_after(std::chrono::milliseconds(2));
                co_await timer.async_wait(asio::use_awaitable);
            }
        } else {
            timer.expires_after(std::chrono::milliseconds(1 + static_cast<int>(options.url.size() % 3)));
            co_await timer.async_wait(asio::use_awaitable);
            ++finished;
        }
        --in_flight;
        InspectionResult result;
        result.requested_url = options.url;
        co_return TracedInspection{std::move(result), {}};
    };
    auto list = requests({"slow"});
    for (int i = 0; i < 200; ++i) {
        RequestOptions options;
        options.url = "n" + std::to_string(i);
        list.push_back(options);
    }
    std::vector<std::size_t> positions;
    bool inside_sink = false;
    bool overlapped = false;
    InspectionQueue queue(request_list_source(list), 7, 2);
    const auto run_loop = [&](std::size_t lanes) {
        asio::io_context loop;
        asio::co_spawn(loop, run_lanes(queue, inspection, lanes), asio::detached);
        loop.run();
        queue.loop_ended(loop);
    };
    std::thread one(run_loop, 3);
    std::thread other(run_loop, 4);
    queue.write_all([&](InspectionOutcome outcome) {
        overlapped = overlapped || inside_sink;
        inside_sink = true;
        positions.push_back(outcome.position);
        inside_sink = false;
        return true;
    });
    one.join();
    other.join();

    EXPECT_FALSE(overlapped);
    EXPECT_LE(most_in_flight.load(), 7);
    ASSERT_EQ(positions.size(), 201u);
    EXPECT_EQ(std::set<std::size_t>(positions.begin(), positions.end()).size(), 201u);
    EXPECT_EQ(positions.back(), 1u);  // the slow first one ends last
}

// Far more lanes than requests: only as many lanes as requests are made, and
// the run ends at once.
TEST(InspectionQueue, MoreLanesThanRequests) {
    FakeInspections fake;
    InspectionQueue queue(request_list_source(requests({"a5", "b1"})), 2, 1);
    asio::io_context loop;
    asio::co_spawn(loop, run_lanes(queue, fake.function(), std::numeric_limits<std::size_t>::max()), asio::detached);
    loop.run_for(std::chrono::seconds(5));
    EXPECT_TRUE(loop.stopped());
    EXPECT_EQ(queue.take_delivered().size(), 2u);
}

// A sink that says stop ends the hand-out; what was started still ends.
TEST(InspectionQueue, SinkThatSaysStopEndsTheHandOut) {
    FakeInspections fake;
    std::size_t taken = 0;
    InspectionQueue queue(request_list_source(requests({"a1", "b1", "c1", "d1", "e1"})), 1, 1);
    std::thread loop_thread([&] {
        asio::io_context loop;
        asio::co_spawn(loop, run_lanes(queue, fake.function(), 1), asio::detached);
        loop.run();
        queue.loop_ended(loop);
    });
    queue.write_all([&](InspectionOutcome) { return ++taken < 2; });
    loop_thread.join();
    EXPECT_EQ(taken, 2u);
    EXPECT_EQ(fake.started.size(), 2u);
}

// A writer that falls behind: once `room` outcomes wait, no lane takes a new
// request until the writer has taken one, and the loop goes on meanwhile (a
// timer on it still fires). Nothing is lost and every request runs.
TEST(InspectionQueue, WriterBehindHoldsBackNewRequestsNotTheLoop) {
    std::atomic<int> started = 0;
    InspectionFunction inspection = [&](RequestOptions options) -> asio::awaitable<TracedInspection> {
        ++started;
        InspectionResult result;
        result.requested_url = options.url;
        co_return TracedInspection{std::move(result), {}};
    };
    auto list = requests({});
    for (int i = 0; i < 30; ++i) {
        RequestOptions options;
        options.url = "n" + std::to_string(i);
        list.push_back(options);
    }
    constexpr std::size_t kRoom = 4;
    InspectionQueue queue(request_list_source(list), kRoom, 1);
    std::atomic<bool> ticked = false;
    std::thread loop_thread([&] {
        asio::io_context loop;
        asio::co_spawn(loop, run_lanes(queue, inspection, 3), asio::detached);
        asio::steady_timer tick(loop, 20ms);
        tick.async_wait([&](std::error_code) { ticked = true; });
        loop.run();
        queue.loop_ended(loop);
    });
    std::vector<std::size_t> positions;
    std::size_t most_ahead = 0;
    queue.write_all([&](InspectionOutcome outcome) {
        if (positions.empty()) {
            // The writer stalls on the first outcome until the lanes can go
            // no further and the loop has run its timer.
            while (!ticked) std::this_thread::sleep_for(1ms);
            std::this_thread::sleep_for(100ms);
        }
        positions.push_back(outcome.position);
        most_ahead = std::max(most_ahead, static_cast<std::size_t>(started.load()) - positions.size());
        return true;
    });
    loop_thread.join();
    EXPECT_TRUE(ticked);
    ASSERT_EQ(positions.size(), 30u);
    EXPECT_EQ(std::set<std::size_t>(positions.begin(), positions.end()).size(), 30u);
    // Unwritten outcomes (the one being written among them) never pass the
    // room, and the lanes hold one in flight each at most.
    EXPECT_LE(most_ahead, kRoom - 1 + 3);
}

}  // namespace
}  // namespace sondo
