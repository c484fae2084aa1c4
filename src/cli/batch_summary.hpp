#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/scheduler.hpp"

namespace sondo {

// The latencies of a run in a fixed set of buckets, so that a run of any
// length costs the same memory: exact below 64 µs, above it 64 buckets per
// doubling (quantiles within 1 %).
class LatencyBuckets {
public:
    void add(std::chrono::microseconds latency);
    std::uint64_t count() const { return count_; }
    std::chrono::microseconds max() const { return max_; }
    // The latency below which `fraction` (0..1] of those added lie; 0 when none.
    std::chrono::microseconds quantile(double fraction) const;

private:
    static constexpr std::size_t kBuckets = 64 + 58 * 64;
    std::vector<std::uint64_t> counts_ = std::vector<std::uint64_t>(kBuckets);
    std::uint64_t count_ = 0;
    std::chrono::microseconds min_{std::chrono::microseconds::max()};
    std::chrono::microseconds max_{0};
};

// What a batch came to, gathered outcome by outcome on the writing thread:
// counts by status class and failure kind, the rate, latency quantiles and a
// coarse histogram, the five slowest URLs and the retries made. Written at
// the end as text for standard error or as a JSON document.
class BatchSummary {
public:
    using Clock = std::chrono::steady_clock;

    // `planned`: the requests the run was to make.
    BatchSummary(std::size_t planned, Clock::time_point start);

    void record(const InspectionOutcome& outcome);
    // Results a resumed run found already written, not inspected again.
    void set_resumed(std::size_t count) { resumed_ = count; }
    void set_interrupted() { interrupted_ = true; }
    // Fixes the run's length; the text and the JSON use it.
    void finish(Clock::time_point end) { elapsed_ = end - start_; }

    std::string text() const;
    std::string json() const;

    // The coarse histogram's upper edges in milliseconds; the last row holds
    // the rest.
    static constexpr std::array<std::uint64_t, 11> kHistogramEdgesMs{10,   25,   50,   100,   250,  500,
                                                                     1000, 2500, 5000, 10000, 30000};

private:
    struct Slow {
        std::chrono::microseconds latency;
        std::string url;
    };
    double seconds() const;

    std::size_t planned_;
    Clock::time_point start_;
    Clock::duration elapsed_{};
    std::size_t inspected_ = 0;
    std::size_t resumed_ = 0;
    std::size_t retries_ = 0;
    bool interrupted_ = false;
    std::map<std::string, std::size_t> status_classes_;  // "2xx"... and "failed"
    std::map<std::string, std::size_t> failure_kinds_;
    LatencyBuckets latencies_;
    std::array<std::size_t, kHistogramEdgesMs.size() + 1> histogram_{};
    std::vector<Slow> slowest_;  // at most five, slowest first
};

// A duration as a person reads it: "850 µs", "85 ms", "1.25 s", "2 min 5 s".
std::string readable_duration(std::chrono::microseconds duration);

// A bar of `cells` cells at most, eighths drawn with block characters: the
// share `value / largest`; any non-zero value shows.
std::string block_bar(std::size_t value, std::size_t largest, std::size_t cells);

}  // namespace sondo
