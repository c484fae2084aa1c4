/*
 * Decides whether a finished attempt is tried again and after what wait. An outcome is first
 * sorted into final or passing; a usable Retry-After on a 429 or 503 then sets the wait, and
 * otherwise a doubling backoff with random spread does. The clock reading and the random number
 * come from the caller, so the same arguments give the same wait.
 */
#include "engine/retry_policy.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace sondo {

namespace {

using std::chrono::milliseconds;

bool may_pass(FailureKind kind) {
    return kind == FailureKind::connect_refused || kind == FailureKind::connect_timed_out ||
           kind == FailureKind::time_limit;
}

std::optional<std::chrono::sys_seconds> parse_http_date(std::string_view value) {
    // IMF-fixdate, the one form senders must use: "Sun, 06 Nov 1994 08:49:37 GMT".
    static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::string text(value);
    // Three letters and the terminator, matching the %3 widths in the scan below.
    char weekday[4] = {}, month[4] = {}, zone[4] = {};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    int used = 0;
    // %n is not counted among the 8 conversions; it records where the scan stopped, so text after
    // the zone is refused. The weekday is read but not compared with the date.
    if (std::sscanf(text.c_str(), "%3[A-Za-z], %2d %3s %4d %2d:%2d:%2d %3s%n", weekday, &day, month, &year, &hour,
                    &minute, &second, zone, &used) != 8 ||
        static_cast<std::size_t>(used) != text.size() || std::strcmp(zone, "GMT") != 0) {
        return std::nullopt;
    }
    const auto found =
        std::find_if(kMonths.begin(), kMonths.end(), [&](const char* m) { return std::strcmp(m, month) == 0; });
    if (found == kMonths.end()) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year),
                                           std::chrono::month(static_cast<unsigned>(found - kMonths.begin() + 1)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    // ok() refuses days such as 30 Feb. Second 60 is let through for a leap second.
    if (!date.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    return std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
           std::chrono::seconds(second);
}

}  // namespace

std::optional<std::chrono::seconds> parse_retry_after(std::string_view value,
                                                      std::chrono::system_clock::time_point now) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (value.empty()) return std::nullopt;
    // Digits alone mean a delay; a signed value such as "-5" goes on to the date parser and is
    // refused there.
    if (value.find_first_not_of("0123456789") == std::string_view::npos) {
        std::uint64_t seconds = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
        // Too many digits to count is as good as for ever: the cap takes it.
        if (error == std::errc::result_out_of_range) return std::chrono::seconds::max();
        if (error != std::errc{} || end != value.data() + value.size()) return std::nullopt;
        // The count is unsigned but the duration is signed, so it is capped before the cast.
        return std::chrono::seconds(static_cast<std::int64_t>(std::min<std::uint64_t>(seconds, INT64_MAX)));
    }
    const auto date = parse_http_date(value);
    if (!date) return std::nullopt;
    const auto left = std::chrono::floor<std::chrono::seconds>(*date - now);
    return std::max(left, std::chrono::seconds(0));
}

std::optional<milliseconds> retry_wait(const std::expected<InspectionResult, InspectionError>& outcome,
                                       std::size_t attempt, const RetryPolicy& policy, double jitter,
                                       std::chrono::system_clock::time_point now) {
    // With `retries` 2, attempts 1 and 2 may be followed by another and attempt 3 may not: three
    // tries in all.
    if (attempt > policy.retries) return std::nullopt;
    if (outcome) {
        // An answer with another status is final, a 500 included.
        if (outcome->status_code != 429 && outcome->status_code != 503) return std::nullopt;
        const auto header = outcome->headers.find("retry-after");
        if (header != outcome->headers.end()) {
            if (const auto after = parse_retry_after(header->second, now)) {
                // Compared in seconds, before the conversion: seconds::max() from an overlong
                // number would overflow as milliseconds. An unreadable header falls through to the
                // backoff below.
                if (*after >= std::chrono::duration_cast<std::chrono::seconds>(policy.longest_retry_after)) {
                    return policy.longest_retry_after;
                }
                return std::chrono::duration_cast<milliseconds>(*after);
            }
        }
    } else if (!may_pass(outcome.error().kind)) {
        return std::nullopt;
    }
    // first_wait, doubled for each attempt already made, within the longest.
    milliseconds wait = policy.first_wait;
    // From 500 ms, attempt 3 doubles twice to 2000 ms. Stopping at the longest wait keeps a high
    // attempt number from overflowing; the min below trims the last doubling, as from 32000 to
    // 30000 ms.
    for (std::size_t i = 1; i < attempt && wait < policy.longest_wait; ++i) wait *= 2;
    wait = std::min(wait, policy.longest_wait);
    // Jitter 0 gives half the wait and 0.5 three quarters: 2000 ms becomes 1000 or 1500 ms.
    const double share = 0.5 + 0.5 * std::clamp(jitter, 0.0, 1.0);
    return milliseconds(static_cast<milliseconds::rep>(static_cast<double>(wait.count()) * share));
}

std::string attempt_reason(const std::expected<InspectionResult, InspectionError>& outcome) {
    // Having an answer is enough to take this branch, so a 503 gives its status line.
    if (outcome) return outcome->status_text;
    return outcome.error().message();
}

}  // namespace sondo
