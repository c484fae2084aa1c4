#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "engine/inspection_result.hpp"

namespace sondo {

// When a run tries an inspection again: after a failure that may pass (the
// connection refused or never answered, the time limit, a 429 or 503 answer),
// up to `retries` more times, waiting `first_wait` doubled each time, never
// more than `longest_wait`, each wait drawn at random between half of it and
// all of it so that many retries do not meet. A Retry-After of a 429 or 503
// is waited for instead, up to `longest_retry_after`.
struct RetryPolicy {
    std::size_t retries = 0;
    std::chrono::milliseconds first_wait{500};
    std::chrono::milliseconds longest_wait{30'000};
    std::chrono::milliseconds longest_retry_after{60'000};
};

// How long to wait before trying again after `attempt` (1 for the first try)
// ended in `outcome`, or nothing when it is not tried again. `jitter` in
// [0, 1) picks the wait within its range.
std::optional<std::chrono::milliseconds> retry_wait(const std::expected<InspectionResult, InspectionError>& outcome,
                                                    std::size_t attempt, const RetryPolicy& policy, double jitter,
                                                    std::chrono::system_clock::time_point now);

// A Retry-After value: delay seconds ("120") or an HTTP date ("Wed, 21 Oct
// 2015 07:28:00 GMT", a date past counting as 0); nothing when it is neither.
std::optional<std::chrono::seconds> parse_retry_after(std::string_view value,
                                                      std::chrono::system_clock::time_point now);

// What an attempt came to, in a word for the retry's note: the failure's
// message or the status line.
std::string attempt_reason(const std::expected<InspectionResult, InspectionError>& outcome);

}  // namespace sondo
