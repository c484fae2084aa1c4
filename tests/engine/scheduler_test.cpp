#include "engine/scheduler.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/redirect_error.hpp>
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

// Runs `list` through one queue with `limits` and `retry` on a loop of its
// own thread, the writer on this one; the outcomes in the order written.
std::vector<InspectionOutcome> run_limited(std::vector<RequestOptions> list, const InspectionFunction& inspection,
                                           std::size_t lanes, RunLimits limits, RetryPolicy retry = {},
                                           std::stop_token no_new_starts = {}) {
    InspectionQueue queue(request_list_source(std::move(list)), lanes, 1, limits, std::move(no_new_starts));
    std::thread loop_thread([&] {
        asio::io_context loop;
        asio::co_spawn(loop, run_lanes(queue, inspection, lanes, retry), asio::detached);
        loop.run();
        queue.loop_ended(loop);
    });
    std::vector<InspectionOutcome> outcomes;
    queue.write_all([&](InspectionOutcome outcome) {
        outcomes.push_back(std::move(outcome));
        return true;
    });
    loop_thread.join();
    return outcomes;
}

std::vector<RequestOptions> numbered(const std::string& prefix, int count) {
    std::vector<RequestOptions> list;
    for (int i = 0; i < count; ++i) {
        RequestOptions options;
        options.url = prefix + std::to_string(i);
        list.push_back(options);
    }
    return list;
}

// The k-th start of a paced run comes no sooner than k intervals after the
// run began (every slot is one interval after the one before, and nothing
// starts before its slot), however many lanes wait.
TEST(RunLimits, RateSpacesTheStartsOfTheWholeRun) {
    using Clock = std::chrono::steady_clock;
    std::mutex mutex;
    std::vector<Clock::time_point> starts;
    InspectionFunction inspection = [&](RequestOptions) -> asio::awaitable<TracedInspection> {
        {
            const std::scoped_lock lock(mutex);
            starts.push_back(Clock::now());
        }
        co_return TracedInspection{InspectionResult{}, {}};
    };
    const auto began = Clock::now();
    const auto outcomes = run_limited(numbered("a.test/", 8), inspection, 8, {.rate = 40.0});
    ASSERT_EQ(outcomes.size(), 8u);
    ASSERT_EQ(starts.size(), 8u);
    std::sort(starts.begin(), starts.end());
    for (std::size_t k = 0; k < starts.size(); ++k) {
        EXPECT_GE(starts[k] - began, k * 25ms) << "start " << k;
    }
    EXPECT_LT(starts.back() - began, 30s);
}

// At most `per_host` in flight to one host, while other hosts go on: the two
// inspections of b.test must start while a.test's first two still run (they
// wait for them), which a run stuck behind a.test's third could never do.
TEST(RunLimits, PerHostCapsOneHostWithoutHoldingUpTheOthers) {
    std::mutex mutex;
    std::map<std::string, int> in_flight, most;
    int b_started = 0;
    std::vector<std::shared_ptr<asio::steady_timer>> waiting_for_b;
    InspectionFunction inspection = [&](RequestOptions options) -> asio::awaitable<TracedInspection> {
        std::string host = options.url.substr(0, options.url.find('/'));
        std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
        auto timer = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor);
        {
            const std::scoped_lock lock(mutex);
            most[host] = std::max(most[host], ++in_flight[host]);
            if (host == "b.test" && ++b_started == 2) {
                for (auto& waiting : waiting_for_b) waiting->cancel();
                waiting_for_b.clear();  // the timers go with their loop
            }
            // a.test's first two hold their slots until both of b.test's have started.
            timer->expires_after(host == "a.test" && b_started < 2 ? 30s : 1ms);
            if (host == "a.test" && b_started < 2) waiting_for_b.push_back(timer);
        }
        std::error_code ended;
        co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ended));
        {
            const std::scoped_lock lock(mutex);
            --in_flight[host];
        }
        co_return TracedInspection{InspectionResult{}, {}};
    };
    auto list = numbered("A.test/", 6);  // the host as the parser writes it: lower case
    for (auto& options : numbered("b.test/", 2)) list.push_back(options);
    const auto began = std::chrono::steady_clock::now();
    const auto outcomes = run_limited(list, inspection, 8, {.per_host = 2});
    EXPECT_EQ(outcomes.size(), 8u);
    EXPECT_EQ(most["a.test"], 2);
    EXPECT_EQ(most["b.test"], 2);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 20s) << "b.test waited behind a.test";
}

TEST(RunLimits, RequestHostIsTheParsedHost) {
    RequestOptions options;
    options.url = "User:pw@Example.ORG:8080/x?y";
    EXPECT_EQ(request_host(options), "example.org");
    options.url = "[::1/";
    EXPECT_EQ(request_host(options), "");
}

// Fails with `kind` (or answers `status`) until the given attempt, then
// answers 200; records when each attempt began.
struct Flaky {
    std::size_t succeed_at;
    std::optional<FailureKind> kind;
    std::uint16_t status = 0;
    std::vector<std::chrono::steady_clock::time_point> attempts{};

    InspectionFunction function() {
        return [this](RequestOptions) -> asio::awaitable<TracedInspection> {
            attempts.push_back(std::chrono::steady_clock::now());
            InspectionResult result;
            result.status_code = 200;
            if (attempts.size() < succeed_at) {
                if (kind)
                    co_return TracedInspection{std::unexpected(InspectionError{.kind = *kind, .cause = "no"}), {}};
                result.status_code = status;
                result.status_text = std::to_string(status) + " Busy";
            }
            co_return TracedInspection{std::move(result), {}};
        };
    }
};

// Failures that may pass are tried again after waits that grow (each between
// half and all of 40 ms doubled per attempt); the outcome is the last
// attempt's, with a note of each earlier one. Others are not tried again.
TEST(RunLimits, RetriesBackOffAndKeepTheLastAttempt) {
    const RetryPolicy policy{.retries = 3, .first_wait = 40ms};
    struct Case {
        Flaky flaky;
        std::size_t attempts;
        bool success;
    };
    std::vector<Case> cases = {
        {{3, FailureKind::connect_refused}, 3, true},
        {{9, FailureKind::time_limit}, 4, false},  // out of retries: the fourth attempt's failure
        {{3, FailureKind::connect_timed_out}, 3, true},
        {{3, std::nullopt, 503}, 3, true},
        {{3, std::nullopt, 429}, 3, true},
        {{3, FailureKind::certificate}, 1, false},
        {{3, FailureKind::name_resolution}, 1, false},
        {{3, std::nullopt, 500}, 1, false},  // an answer, but not 200
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.flaky.kind ? std::string(failure_kind_name(*c.flaky.kind)) : std::to_string(c.flaky.status));
        const auto outcomes = run_limited(numbered("a.test/", 1), c.flaky.function(), 1, {}, policy);
        ASSERT_EQ(outcomes.size(), 1u);
        ASSERT_EQ(c.flaky.attempts.size(), c.attempts);
        EXPECT_EQ(outcomes[0].retries.size(), c.attempts - 1);
        EXPECT_EQ(outcomes[0].result && outcomes[0].result->status_code == 200, c.success);
        for (std::size_t i = 1; i < c.attempts; ++i) {
            const auto least = 20ms * (1 << (i - 1));  // half the wait
            EXPECT_GE(c.flaky.attempts[i] - c.flaky.attempts[i - 1], least) << "attempt " << i + 1;
            EXPECT_GE(outcomes[0].retries[i - 1].wait, least);
            EXPECT_LE(outcomes[0].retries[i - 1].wait, least * 2);
        }
        if (c.attempts > 1) {
            EXPECT_FALSE(outcomes[0].retries[0].reason.empty());
        }
    }
}

// Once nothing new is to start, a retry waiting its turn is not made: the
// attempt so far is the outcome, at once rather than after the wait.
TEST(RunLimits, NoRetryAfterTheRunIsAskedToStop) {
    std::atomic<int> attempts = 0;
    InspectionFunction refused = [&](RequestOptions) -> asio::awaitable<TracedInspection> {
        ++attempts;
        co_return TracedInspection{std::unexpected(InspectionError{.kind = FailureKind::connect_refused}), {}};
    };
    std::stop_source stop;
    const RetryPolicy policy{.retries = 5, .first_wait = 60s};
    std::thread stopper([&] {
        // The first attempt has ended and its retry waits.
        while (attempts.load() == 0) std::this_thread::sleep_for(5ms);
        std::this_thread::sleep_for(20ms);
        stop.request_stop();
    });
    const auto began = std::chrono::steady_clock::now();
    const auto outcomes = run_limited(numbered("a.test/", 1), refused, 1, {}, policy, stop.get_token());
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 25s);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(attempts.load(), 1);
    EXPECT_TRUE(outcomes[0].retries.empty());
    EXPECT_FALSE(outcomes[0].result.has_value());
}

}  // namespace
}  // namespace sondo
