#include "cli/batch_summary.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace sondo {
namespace {

using namespace std::chrono_literals;

InspectionOutcome outcome(std::string target, std::optional<std::uint16_t> status, std::chrono::microseconds took,
                          std::size_t retries = 0) {
    InspectionOutcome out{RequestOptions{}, std::unexpected(InspectionError{.kind = FailureKind::connect_refused})};
    out.options.url = std::move(target);
    out.options.use_tls = true;
    if (status) {
        InspectionResult result;
        result.status_code = *status;
        out.result = std::move(result);
    }
    out.trace.elapsed = took;
    out.retries.resize(retries);
    return out;
}

TEST(LatencyBuckets, QuantilesWithinOnePercent) {
    LatencyBuckets buckets;
    EXPECT_EQ(buckets.quantile(0.5), 0us);
    for (int ms = 1; ms <= 1000; ++ms) buckets.add(std::chrono::milliseconds(ms));
    const auto close_to = [](std::chrono::microseconds got, double want_ms) {
        return std::abs(static_cast<double>(got.count()) / 1000.0 - want_ms) <= want_ms * 0.01;
    };
    EXPECT_TRUE(close_to(buckets.quantile(0.5), 500)) << buckets.quantile(0.5).count();
    EXPECT_TRUE(close_to(buckets.quantile(0.9), 900)) << buckets.quantile(0.9).count();
    EXPECT_TRUE(close_to(buckets.quantile(0.99), 990)) << buckets.quantile(0.99).count();
    EXPECT_EQ(buckets.quantile(1.0), 1000ms);
    EXPECT_EQ(buckets.max(), 1000ms);
    LatencyBuckets small;
    for (int us : {3, 7, 7, 50}) small.add(std::chrono::microseconds(us));
    EXPECT_EQ(small.quantile(0.5), 7us);  // exact below 64 µs
    EXPECT_EQ(small.quantile(0.25), 3us);
    LatencyBuckets huge;
    huge.add(std::chrono::microseconds::max());
    EXPECT_EQ(huge.quantile(0.5), std::chrono::microseconds::max());
}

TEST(BatchSummary, BarsAndDurations) {
    EXPECT_EQ(block_bar(0, 10, 4), "");
    EXPECT_EQ(block_bar(10, 10, 4), "████");
    EXPECT_EQ(block_bar(5, 10, 4), "██");
    EXPECT_EQ(block_bar(1, 1000, 4), "▏");  // any count shows
    EXPECT_EQ(block_bar(3, 8, 1), "▍");
    EXPECT_EQ(readable_duration(850us), "850 µs");
    EXPECT_EQ(readable_duration(2500us), "2.5 ms");
    EXPECT_EQ(readable_duration(85ms), "85 ms");
    EXPECT_EQ(readable_duration(1s), "1 s");
    EXPECT_EQ(readable_duration(1250ms), "1.25 s");
    EXPECT_EQ(readable_duration(125s), "2 min 5 s");
}

TEST(BatchSummary, TextAndJsonTellTheSameRun) {
    BatchSummary summary(9, BatchSummary::Clock::time_point{});
    summary.record(outcome("a.test/", 200, 12ms));
    summary.record(outcome("b.test/", 200, 40ms, 2));
    summary.record(outcome("c.test/", 404, 3s));
    summary.record(outcome("user:secret@d.test/\x1b[31m", 503, 900ms, 1));
    summary.record(outcome("e.test/", std::nullopt, 5ms));
    summary.record(outcome("f.test/", 301, 200ms));
    summary.record(outcome("g.test/", 200, 1500ms));
    summary.record(outcome("h.test/", std::nullopt, 0us));  // never reached the network
    summary.set_interrupted();
    summary.finish(BatchSummary::Clock::time_point{} + 4s);
    const std::string text = summary.text();
    SCOPED_TRACE(text);
    EXPECT_EQ(text.rfind("Summary: 8 inspections in 4 s, 2.0/s, 3 retries\n", 0), 0u);
    EXPECT_NE(text.find("  Interrupted: 1 of 9 not inspected\n"), std::string::npos);
    EXPECT_NE(text.find("  Status:   2xx 3, 3xx 1, 4xx 1, 5xx 1, failed 2\n"), std::string::npos);
    EXPECT_NE(text.find("  Failures: connect_refused 2\n"), std::string::npos);
    EXPECT_NE(text.find("max 3 s\n"), std::string::npos);
    EXPECT_NE(text.find("█"), std::string::npos);
    // The five slowest, slowest first, with their scheme; passwords masked,
    // control bytes escaped.
    const auto at = [&](const char* url) { return text.find(url); };
    EXPECT_LT(at("https://c.test/"), at("https://g.test/"));
    EXPECT_LT(at("https://g.test/"), at("https://user:***@d.test/\\x1b[31m"));
    EXPECT_NE(at("https://user:***@d.test/\\x1b[31m"), std::string::npos);
    EXPECT_LT(at("https://user:***@d.test/"), at("https://f.test/"));
    EXPECT_LT(at("https://f.test/"), at("https://b.test/"));
    EXPECT_EQ(at("https://a.test/"), std::string::npos);
    EXPECT_EQ(text.find('\x1b'), std::string::npos);

    const auto json = nlohmann::json::parse(summary.json());
    EXPECT_EQ(json["inspections"], 8);
    EXPECT_EQ(json["planned"], 9);
    EXPECT_EQ(json["retries"], 3);
    EXPECT_EQ(json["interrupted"], true);
    EXPECT_EQ(json["status_classes"]["failed"], 2);
    EXPECT_EQ(json["failure_kinds"]["connect_refused"], 2);
    EXPECT_EQ(json["latency"]["count"], 7);
    EXPECT_EQ(json["latency"]["max_ms"], 3000.0);
    EXPECT_EQ(json["slowest"].size(), 5u);
    EXPECT_EQ(json["slowest"][0]["url"], "https://c.test/");
    std::size_t in_histogram = 0;
    for (const auto& row : json["latency"]["histogram"]) in_histogram += row["count"].get<std::size_t>();
    EXPECT_EQ(in_histogram, 7u);
}

TEST(BatchSummary, EmptyRunSaysSoBriefly) {
    BatchSummary summary(0, BatchSummary::Clock::now());
    summary.set_resumed(12);
    summary.finish(BatchSummary::Clock::now());
    EXPECT_EQ(summary.text().rfind("Summary: 0 inspections in ", 0), 0u);
    EXPECT_NE(summary.text().find("Resumed:  12 already written"), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(summary.json())["latency"]["p50_ms"], 0.0);
}

}  // namespace
}  // namespace sondo
