/*
 * Spaces out the starts of a run and caps how many requests one host has in flight. The two limits
 * work apart: reserve_start hands out times, while take picks the request and counts it against
 * its host. Each request started by take needs one call of ended, or its host stays full and held
 * requests never leave.
 */
#include "engine/run_limits.hpp"

#include <algorithm>

#include "engine/targets.hpp"
#include "web/url.hpp"

namespace sondo {

std::string request_host(const RequestOptions& options) {
    const auto url = Url::parse(target_url(options.url, options.use_tls));
    if (!url) return {};
    return std::string(url->host());
}

StartGate::StartGate(RunLimits limits) : per_host_(limits.per_host) {
    // A rate of zero or below leaves the run unpaced. A rate of 4 gives an interval of 250 ms.
    if (limits.rate && *limits.rate > 0) {
        interval_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / *limits.rate));
    }
}

StartGate::Clock::time_point StartGate::reserve_start(Clock::time_point now) {
    // A slot not taken in time is gone: no credit builds up for a burst.
    const Clock::time_point slot = std::max(next_start_, now);
    // At 250 ms, calls at 0, 0 and 1000 ms get slots 0, 250 and 1000.
    next_start_ = slot + interval_.value_or(Clock::duration::zero());
    return slot;
}

StartGate::Take StartGate::take(const Source& source, std::optional<PlannedRequest>& out) {
    if (!per_host_) {
        out = source_spent_ ? std::nullopt : source();
        if (!out) source_spent_ = true;
        return out ? Take::started : Take::spent;
    }
    // A limit of 0 counts as 1, since otherwise no request with a host could start.
    const std::size_t limit = std::max<std::size_t>(*per_host_, 1);
    const auto room = [&](const std::string& host) {
        if (host.empty()) return true;
        const auto found = in_flight_.find(host);
        return found == in_flight_.end() || found->second < limit;
    };
    const auto start = [&](const std::string& host, PlannedRequest request) {
        if (!host.empty()) ++in_flight_[host];
        out = std::move(request);
        return Take::started;
    };
    for (auto held = held_.begin(); held != held_.end(); ++held) {
        if (!room(held->first)) continue;
        // Moved out before the erase, which destroys the element.
        auto [host, request] = std::move(*held);
        held_.erase(held);
        return start(host, std::move(request));
    }
    while (!source_spent_ && held_.size() < kMostHeld) {
        auto request = source();
        if (!request) {
            source_spent_ = true;
            break;
        }
        std::string host = request_host(request->options);
        if (room(host)) return start(host, *std::move(request));
        held_.emplace_back(std::move(host), *std::move(request));
    }
    // Also `wait` when the held list is full while the source may have more.
    return held_.empty() && source_spent_ ? Take::spent : Take::wait;
}

void StartGate::ended(const RequestOptions& options) {
    if (!per_host_) return;
    // The host is worked out afresh, so the options must still name the same target as at the
    // start.
    const std::string host = request_host(options);
    const auto found = in_flight_.find(host);
    if (found == in_flight_.end()) return;
    // Dropping idle hosts keeps the map to those with requests in flight.
    if (--found->second == 0) in_flight_.erase(found);
}

}  // namespace sondo
