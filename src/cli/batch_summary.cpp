/*
 * Gathers figures about a batch while it runs and renders them as text or JSON at the end. record
 * feeds each outcome into counters, latency buckets, a coarse histogram and a short list of the
 * slowest; text and json only read these. Latencies are kept as bucket counts, so quantiles are
 * approximate but no list of all latencies is needed. Nothing here locks, so callers must keep
 * record apart from the rendering.
 */
#include "cli/batch_summary.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "engine/masked_target.hpp"
#include "engine/targets.hpp"
#include "report/address_report.hpp"
#include "report/visible_text.hpp"

namespace sondo {

namespace {

using std::chrono::microseconds;

constexpr std::size_t kSlowest = 5;
constexpr std::size_t kBarCells = 32;

// Values below 64 get a bucket each; above that, each doubling of the range is split into 64 equal
// buckets. For 1000, bit_width is 10, so octave is 3, sub is 125 - 64 = 61 and the bucket is 64 +
// 192 + 61 = 317.
std::size_t bucket_of(std::uint64_t value) {
    if (value < 64) return static_cast<std::size_t>(value);
    const int octave = std::bit_width(value) - 7;  // 0 for 64..127
    const std::uint64_t sub = (value >> octave) - 64;
    return 64 + static_cast<std::size_t>(octave) * 64 + static_cast<std::size_t>(sub);
}

// The middle of a bucket.
std::uint64_t value_of(std::size_t bucket) {
    if (bucket < 64) return bucket;
    const std::size_t octave = (bucket - 64) / 64;
    // Undoes bucket_of: bucket 317 gives octave 3 and remainder 61, so the lower bound is 125 << 3
    // = 1000. Adding half the width of 8 returns 1004. Both functions must change together.
    const std::uint64_t lower = (64 + (bucket - 64) % 64) << octave;
    return lower + ((std::uint64_t{1} << octave) >> 1);
}

std::string status_class(const InspectionOutcome& outcome) {
    if (!outcome.result) return "failed";
    // --each-address: one comparison, of several statuses.
    if (compares_addresses(outcome)) return addresses_agree(outcome) ? "agree" : "differ";
    // Integer division keeps the first digit of a three-digit status: 404 becomes 4xx.
    return std::to_string(outcome.result->status_code / 100) + "xx";
}

// The URL as the user gave it (a password masked), with its scheme.
std::string shown_url(const InspectionOutcome& outcome) {
    return target_url(mask_target_password(outcome.options.url), outcome.options.use_tls);
}

std::string histogram_label(std::size_t row) {
    const auto& edges = BatchSummary::kHistogramEdgesMs;
    // There is one row more than there are edges; the last takes everything from the highest edge
    // up.
    if (row == edges.size()) return ">= " + readable_duration(std::chrono::milliseconds(edges.back()));
    return "< " + readable_duration(std::chrono::milliseconds(edges[row]));
}

std::string joined_counts(const std::map<std::string, std::size_t>& counts) {
    std::string out;
    for (const auto& [name, count] : counts) out += (out.empty() ? "" : ", ") + name + " " + std::to_string(count);
    return out;
}

std::string padded_left(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace

void LatencyBuckets::add(microseconds latency) {
    // A negative latency counts as 0, since the conversion to unsigned would otherwise make it
    // huge.
    const auto value = static_cast<std::uint64_t>(std::max<microseconds::rep>(latency.count(), 0));
    ++counts_[bucket_of(value)];
    ++count_;
    min_ = std::min(min_, microseconds(value));
    max_ = std::max(max_, microseconds(value));
}

microseconds LatencyBuckets::quantile(double fraction) const {
    if (count_ == 0) return microseconds(0);
    // The rank is the position, from 1, of the wanted value in sorted order: p90 of 25 latencies
    // is ceil(22.5) = 23. The lower limit of 1 keeps a fraction of 0 from matching an empty first
    // bucket.
    const auto rank =
        std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::ceil(fraction * static_cast<double>(count_))));
    std::uint64_t seen = 0;
    for (std::size_t bucket = 0; bucket < counts_.size(); ++bucket) {
        seen += counts_[bucket];
        // A bucket's middle can lie outside what was measured. A single latency of 1000 µs would
        // read as 1004 without the clamp.
        if (seen >= rank) return std::clamp(microseconds(value_of(bucket)), min_, max_);
    }
    return max_;
}

std::string readable_duration(microseconds duration) {
    char text[48];
    const double us = static_cast<double>(duration.count());
    if (us < 1000) {
        std::snprintf(text, sizeof text, "%.0f µs", us);
    } else if (us < 10'000) {
        std::snprintf(text, sizeof text, "%.1f ms", us / 1e3);
    } else if (us < 1'000'000) {
        std::snprintf(text, sizeof text, "%.0f ms", us / 1e3);
    } else if (us < 60'000'000) {
        std::snprintf(text, sizeof text, "%.2f s", us / 1e6);
    } else {
        // Rounding to whole seconds before splitting keeps the seconds part below 60: 119.7 s
        // becomes 120 and shows as 2 min 0 s.
        const auto seconds = static_cast<long long>(us / 1e6 + 0.5);
        std::snprintf(text, sizeof text, "%lld min %lld s", seconds / 60, seconds % 60);
    }
    std::string out = text;
    // "1.00 s" reads as "1 s".
    if (const auto dot = out.find(".00 "); dot != std::string::npos) out.erase(dot, 3);
    return out;
}

std::string block_bar(std::size_t value, std::size_t largest, std::size_t cells) {
    static constexpr const char* kEighths[] = {"", "▏", "▎", "▍", "▌", "▋", "▊", "▉"};
    if (value == 0 || largest == 0) return {};
    // The length is worked out in eighths of a cell. For 1 of 3 over 32 cells, 256 / 3 rounds to
    // 85 eighths: 10 full blocks and a five-eighths one.
    auto eighths = static_cast<std::size_t>(
        std::llround(static_cast<double>(value) / static_cast<double>(largest) * static_cast<double>(cells * 8)));
    // A count above zero always shows at least a sliver: 1 of 1000 over 32 cells would otherwise
    // round to nothing.
    eighths = std::clamp<std::size_t>(eighths, 1, cells * 8);
    std::string bar;
    for (std::size_t i = 0; i < eighths / 8; ++i) bar += "█";
    bar += kEighths[eighths % 8];
    return bar;
}

BatchSummary::BatchSummary(std::size_t planned, Clock::time_point start) : planned_(planned), start_(start) {}

void BatchSummary::record(const InspectionOutcome& outcome) {
    ++inspected_;
    retries_ += outcome.retries.size();
    ++status_classes_[status_class(outcome)];
    if (!outcome.result) ++failure_kinds_[std::string(failure_kind_name(outcome.result.error().kind))];
    // An inspection that never reached the network (a URL that does not
    // parse) took no time worth counting.
    const microseconds latency = outcome.trace.elapsed;
    if (latency <= microseconds(0)) return;
    // Outcomes that returned above are in inspected_ but not here, so latencies_.count() can be
    // smaller than inspected_.
    latencies_.add(latency);
    const auto ms = static_cast<std::uint64_t>(latency.count() / 1000);
    // upper_bound finds the first edge greater than ms, so a latency equal to an edge falls in the
    // next row, matching the "<" labels. Past the last edge the index is that of the open-ended
    // row.
    const auto edge = std::upper_bound(kHistogramEdgesMs.begin(), kHistogramEdgesMs.end(), ms);
    ++histogram_[static_cast<std::size_t>(edge - kHistogramEdgesMs.begin())];
    // The list runs from slowest to fastest, so its last entry is the one to beat; an equal
    // latency does not displace it.
    if (slowest_.size() == kSlowest && latency <= slowest_.back().latency) return;
    // The strict comparison places a tie after the entries already there, so equal latencies stay
    // in order of arrival.
    const auto at = std::find_if(slowest_.begin(), slowest_.end(), [&](const Slow& s) { return latency > s.latency; });
    slowest_.insert(at, Slow{latency, shown_url(outcome)});
    if (slowest_.size() > kSlowest) slowest_.pop_back();
}

double BatchSummary::seconds() const { return std::chrono::duration<double>(elapsed_).count(); }

std::string BatchSummary::text() const {
    const double seconds = this->seconds();
    const double rate = seconds > 0 ? static_cast<double>(inspected_) / seconds : 0.0;
    char line[200];
    std::snprintf(line, sizeof line, "Summary: %zu inspection%s in %s, %.1f/s, %zu retr%s\n", inspected_,
                  inspected_ == 1 ? "" : "s",
                  readable_duration(std::chrono::duration_cast<microseconds>(elapsed_)).c_str(), rate, retries_,
                  retries_ == 1 ? "y" : "ies");
    std::string out = line;
    if (resumed_ > 0) out += "  Resumed:  " + std::to_string(resumed_) + " already written, not inspected again\n";
    if (interrupted_) {
        // The sizes are unsigned, so the check keeps the subtraction from wrapping round. With 10
        // planned and 7 inspected, 3 are left.
        const std::size_t left = planned_ > inspected_ ? planned_ - inspected_ : 0;
        out += "  Interrupted: " + std::to_string(left) + " of " + std::to_string(planned_) + " not inspected\n";
    }
    if (inspected_ == 0) return out;
    out += "  Status:   " + joined_counts(status_classes_) + "\n";
    if (!failure_kinds_.empty()) out += "  Failures: " + joined_counts(failure_kinds_) + "\n";
    if (latencies_.count() == 0) return out;
    out += "  Latency:  p50 " + readable_duration(latencies_.quantile(0.5)) + ", p90 " +
           readable_duration(latencies_.quantile(0.9)) + ", p99 " + readable_duration(latencies_.quantile(0.99)) +
           ", max " + readable_duration(latencies_.max()) + "\n";
    // These loops have no bounds check. They end because record raises a histogram row with every
    // counted latency, and a count of zero has returned above; that pairing must hold.
    std::size_t first = 0, last = histogram_.size() - 1;
    while (histogram_[first] == 0) ++first;
    while (histogram_[last] == 0) --last;
    const std::size_t largest = *std::max_element(histogram_.begin(), histogram_.end());
    for (std::size_t row = first; row <= last; ++row) {
        // Bars are scaled to the fullest row, not to the total. Empty rows between first and last
        // still print, without a bar.
        std::string bar = block_bar(histogram_[row], largest, kBarCells);
        out +=
            "    " + padded_left(histogram_label(row), 10) + " │" + bar + " " + std::to_string(histogram_[row]) + "\n";
    }
    out += "  Slowest:\n";
    for (const Slow& slow : slowest_) {
        out += "    " + padded_left(readable_duration(slow.latency), 10) + "  ";
        append_visible(out, slow.url, TextLayout::one_line);
        out += "\n";
    }
    return out;
}

std::string BatchSummary::json() const {
    using nlohmann::json;
    // Dividing as floating point keeps the fraction: 1500 µs becomes 1.5.
    const auto ms = [](microseconds latency) { return static_cast<double>(latency.count()) / 1000.0; };
    json document = json::object();
    document["inspections"] = inspected_;
    document["planned"] = planned_;
    document["resumed"] = resumed_;
    document["interrupted"] = interrupted_;
    document["elapsed_seconds"] = seconds();
    document["per_second"] = seconds() > 0 ? static_cast<double>(inspected_) / seconds() : 0.0;
    document["retries"] = retries_;
    document["status_classes"] = status_classes_;
    document["failure_kinds"] = failure_kinds_;
    json latency = json::object();
    latency["count"] = latencies_.count();
    // quantile returns 0 when nothing was timed, so the percentile members are present even then.
    latency["p50_ms"] = ms(latencies_.quantile(0.5));
    latency["p90_ms"] = ms(latencies_.quantile(0.9));
    latency["p99_ms"] = ms(latencies_.quantile(0.99));
    latency["max_ms"] = ms(latencies_.max());
    json histogram = json::array();
    // Unlike the text form, this writes every row, empty ones included, so the array has the same
    // length for each run.
    for (std::size_t row = 0; row < histogram_.size(); ++row) {
        json bucket = json::object();
        if (row < kHistogramEdgesMs.size()) {
            bucket["below_ms"] = kHistogramEdgesMs[row];
        } else {
            // The last row has no upper edge, which null tells the reader.
            bucket["below_ms"] = nullptr;
        }
        bucket["count"] = histogram_[row];
        histogram.push_back(std::move(bucket));
    }
    latency["histogram"] = std::move(histogram);
    document["latency"] = std::move(latency);
    json slowest = json::array();
    for (const Slow& slow : slowest_) slowest.push_back(json{{"url", slow.url}, {"ms", ms(slow.latency)}});
    document["slowest"] = std::move(slowest);
    // dump throws on invalid UTF-8 by default. A URL may carry such bytes, so they are replaced
    // instead of losing the whole summary.
    return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace sondo
