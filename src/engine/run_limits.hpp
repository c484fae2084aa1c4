#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/planned_request.hpp"

namespace sondo {

// How gently a run goes at the servers: how many inspections it starts per
// second in all, and how many it has in flight to one host. Absent: no limit.
struct RunLimits {
    std::optional<double> rate{};
    std::optional<std::size_t> per_host{};
};

// The host a request counts against: the URL's host as the parser writes it
// (lower case, IDNA applied); empty for a target that does not parse, which
// counts against none.
std::string request_host(const RequestOptions& options);

// Applies the limits to the starts of one run. Not thread-safe: the run's
// queue calls it under its lock.
class StartGate {
public:
    using Clock = std::chrono::steady_clock;
    using Source = std::function<std::optional<PlannedRequest>()>;
    // Requests held back for a busy host, at most: past that the run waits
    // for a host to free up rather than read further ahead.
    static constexpr std::size_t kMostHeld = 1024;

    explicit StartGate(RunLimits limits);

    bool paced() const { return interval_.has_value(); }
    // The slot of a start asked for at `now`: the earliest time the rate
    // allows, reserved for the caller; the next slot is one interval later.
    Clock::time_point reserve_start(Clock::time_point now);

    enum class Take { started, wait, spent };
    // The next request that may start: one held back whose host has room,
    // oldest first, else the source's next whose host has room (those for a
    // busy host are held back). `wait`: nothing may start until a host frees
    // up (an inspection in flight will take what is held); `spent`: nothing
    // is left at all.
    Take take(const Source& source, std::optional<PlannedRequest>& out);

    // An inspection handed out by `take` has ended.
    void ended(const RequestOptions& options);
    bool holds_any() const { return !held_.empty(); }

private:
    std::optional<std::size_t> per_host_;
    std::optional<Clock::duration> interval_;
    Clock::time_point next_start_{};
    bool source_spent_ = false;
    std::deque<std::pair<std::string, PlannedRequest>> held_;
    std::unordered_map<std::string, std::size_t> in_flight_;
};

}  // namespace sondo
