#include "engine/retry_policy.hpp"

#include <gtest/gtest.h>

namespace sondo {
namespace {

using namespace std::chrono_literals;
using Outcome = std::expected<InspectionResult, InspectionError>;

const auto kNow = std::chrono::sys_days(std::chrono::year_month_day(std::chrono::year(2015), std::chrono::October,
                                                                    std::chrono::day(21))) +
                  7h + 28min;

Outcome answer(std::uint16_t status, std::optional<std::string> retry_after = std::nullopt) {
    InspectionResult result;
    result.status_code = status;
    if (retry_after) result.headers["retry-after"] = *retry_after;
    return result;
}

Outcome failure(FailureKind kind) { return std::unexpected(InspectionError{.kind = kind}); }

TEST(RetryPolicy, WhatIsTriedAgainAndHowLongItWaits) {
    const RetryPolicy policy{.retries = 4, .first_wait = 100ms, .longest_wait = 350ms, .longest_retry_after = 5s};
    struct Case {
        const char* what;
        Outcome outcome;
        std::size_t attempt;
        double jitter;
        std::optional<std::chrono::milliseconds> wait;
    };
    const std::vector<Case> cases = {
        {"refused, first retry, least jitter", failure(FailureKind::connect_refused), 1, 0.0, 50ms},
        {"refused, first retry, most jitter", failure(FailureKind::connect_refused), 1, 0.999, 99ms},
        {"timed out, doubled", failure(FailureKind::connect_timed_out), 2, 0.0, 100ms},
        {"time limit, doubled twice over the longest", failure(FailureKind::time_limit), 3, 0.0, 175ms},
        {"capped", failure(FailureKind::time_limit), 4, 0.999, 349ms},
        {"out of retries", failure(FailureKind::connect_refused), 5, 0.0, std::nullopt},
        {"certificate", failure(FailureKind::certificate), 1, 0.0, std::nullopt},
        {"connection lost", failure(FailureKind::connection_lost), 1, 0.0, std::nullopt},
        {"200", answer(200), 1, 0.0, std::nullopt},
        {"500", answer(500, "1"), 1, 0.0, std::nullopt},
        {"503 backs off", answer(503), 2, 0.0, 100ms},
        {"429 Retry-After seconds", answer(429, "2"), 1, 0.5, 2000ms},
        {"503 Retry-After 0", answer(503, " 0 "), 1, 0.5, 0ms},
        {"503 Retry-After above the cap", answer(503, "86400"), 1, 0.5, 5000ms},
        {"503 Retry-After beyond counting", answer(503, "99999999999999999999999"), 1, 0.5, 5000ms},
        {"503 Retry-After date", answer(503, "Wed, 21 Oct 2015 07:28:03 GMT"), 1, 0.5, 3000ms},
        {"503 Retry-After date past", answer(503, "Wed, 21 Oct 2015 07:00:00 GMT"), 1, 0.5, 0ms},
        {"503 Retry-After garbage backs off", answer(503, "soon"), 1, 0.0, 50ms},
        {"503 Retry-After negative backs off", answer(503, "-5"), 1, 0.0, 50ms},
        {"429 Retry-After but out of retries", answer(429, "1"), 5, 0.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(retry_wait(c.outcome, c.attempt, policy, c.jitter, kNow), c.wait);
    }
    EXPECT_EQ(retry_wait(failure(FailureKind::connect_refused), 1, RetryPolicy{}, 0.0, kNow), std::nullopt)
        << "no retries unless asked";
}

TEST(RetryPolicy, RetryAfterForms) {
    EXPECT_EQ(parse_retry_after("120", kNow), 120s);
    EXPECT_EQ(parse_retry_after("Wed, 21 Oct 2015 07:30:00 GMT", kNow), 120s);
    EXPECT_EQ(parse_retry_after("Wed, 21 Oct 2015 07:30:00 UTC", kNow), std::nullopt);
    EXPECT_EQ(parse_retry_after("Wed, 31 Feb 2015 07:30:00 GMT", kNow), std::nullopt);
    EXPECT_EQ(parse_retry_after("Wed, 21 Oct 2015 07:30:00 GMT trailing", kNow), std::nullopt);
    EXPECT_EQ(parse_retry_after("", kNow), std::nullopt);
    EXPECT_EQ(parse_retry_after("1.5", kNow), std::nullopt);
}

}  // namespace
}  // namespace sondo
