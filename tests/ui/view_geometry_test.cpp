// The views' geometry and wording, without a frame.
#include <gtest/gtest.h>

#include <chrono>

#include <imgui.h>

#include "ui/result_views.hpp"
#include "ui/view_geometry.hpp"

namespace sondo {
namespace {

using namespace std::chrono_literals;

// The timings are points counted from the start of the hop, not durations. Each segment is the
// difference between neighbouring points, so connect lasts 5000 - 2000 = 3000 us.
TEST(Waterfall, SegmentsFollowTheTimingsOnTheScale) {
    // A new TLS connection: 2 ms lookup, 3 ms connect, 5 ms TLS, 10 ms wait, 20 ms body.
    const HopTimings timings{
        .name_lookup_us = 2000, .connect_us = 5000, .tls_us = 10000, .first_byte_us = 20000, .total_us = 40000};
    const auto segments = waterfall_segments(timings, 10000, 0.01);  // hop starts 10 ms in; 10 points per ms
    ASSERT_EQ(segments.size(), 5U);
    const std::int64_t durations[] = {2000, 3000, 5000, 10000, 20000};
    // The hop starts 10000 us in, and at 0.01 points per us that is 100 points. Each later segment
    // must start where the one before it ended.
    float start = 100;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(segments[i].phase, kHopPhases[i]);
        EXPECT_EQ(segments[i].duration_us, durations[i]);
        EXPECT_FLOAT_EQ(segments[i].start, start) << i;
        EXPECT_FLOAT_EQ(segments[i].width, static_cast<float>(durations[i]) * 0.01F) << i;
        start += segments[i].width;
    }
}

TEST(Waterfall, AReusedPlainConnectionHasOnlyWaitingAndReceiving) {
    // libcurl gives 0 for the points a reused connection skipped, and for TLS on plain HTTP.
    const HopTimings timings{.name_lookup_us = 0, .connect_us = 0, .tls_us = 0, .first_byte_us = 700, .total_us = 900};
    // The zero points yield no segments at all, so waiting runs from 0 to 700 and receiving takes
    // the remaining 900 - 700 = 200.
    const auto segments = waterfall_segments(timings, 0, 1.0);
    ASSERT_EQ(segments.size(), 2U);
    EXPECT_EQ(segments[0].phase, HopPhase::waiting);
    EXPECT_FLOAT_EQ(segments[0].width, 700);
    EXPECT_EQ(segments[1].phase, HopPhase::receiving);
    EXPECT_FLOAT_EQ(segments[1].start, 700);
    EXPECT_FLOAT_EQ(segments[1].width, 200);
    // Points out of order never give a negative width.
    const auto odd = waterfall_segments(HopTimings{.name_lookup_us = 500, .connect_us = 100, .total_us = 50}, 0, 1.0);
    // Zero width is ruled out as well: a phase with no time of its own gets no segment.
    for (const auto& segment : odd) EXPECT_GT(segment.width, 0);
}

TEST(Waterfall, HopsFollowOneAnotherOnOneScale) {
    std::vector<HopTrace> hops(3);
    hops[0].timings.total_us = 1000;
    hops[1].timings.total_us = 3000;
    hops[2].timings.total_us = 500;
    // Each start is the sum of the totals before it: 0, then 1000, then 1000 + 3000 = 4000. The
    // last hop's 500 brings the whole scale to 4500.
    const WaterfallScale scale = waterfall_scale(hops);
    EXPECT_EQ(scale.hop_starts_us, (std::vector<std::int64_t>{0, 1000, 4000}));
    EXPECT_EQ(scale.total_us, 4500);
}

TEST(CertificateBadge, ColourAndWordsFollowTheDaysLeft) {
    // A fixed moment in place of the clock, so that the cases on the very edge of a day give the
    // same answer on every run.
    const auto now = std::chrono::sys_seconds(std::chrono::sys_days(std::chrono::year{2026} / 12 / 17));
    struct Case {
        std::chrono::sys_seconds not_after;
        std::int64_t days;
        ExpiryLevel level;
        ImU32 colour;
        const char* text;
    };
    // Rounding differs on the two sides of the expiry: time left rounds up (5 h is 1 day), time
    // since rounds down (1 day and 1 s is 1 day). The level goes by the exact time, not the
    // rounded count: 30 days is fine, while one second less is soon, though both read "expires in
    // 30 days".
    const Case cases[] = {
        {now + std::chrono::days(400), 400, ExpiryLevel::fine, IM_COL32(46, 160, 67, 255), "expires in 400 days"},
        {now + std::chrono::days(30), 30, ExpiryLevel::fine, IM_COL32(46, 160, 67, 255), "expires in 30 days"},
        // As the trace's warning counts: part of a day left is a day.
        {now + std::chrono::days(30) - 1s, 30, ExpiryLevel::soon, IM_COL32(214, 150, 0, 255), "expires in 30 days"},
        {now + std::chrono::days(10) - 1min, 10, ExpiryLevel::soon, IM_COL32(214, 150, 0, 255), "expires in 10 days"},
        {now + 5h, 1, ExpiryLevel::soon, IM_COL32(214, 150, 0, 255), "expires in 1 day"},
        {now, 0, ExpiryLevel::expired, IM_COL32(205, 50, 50, 255), "expired today"},
        {now - std::chrono::days(1) - 1s, 1, ExpiryLevel::expired, IM_COL32(205, 50, 50, 255), "expired 1 day ago"},
        {now - std::chrono::days(3), 3, ExpiryLevel::expired, IM_COL32(205, 50, 50, 255), "expired 3 days ago"},
    };
    for (const Case& c : cases) {
        const CertificateExpiry expiry = certificate_expiry(c.not_after, now);
        // The count has no sign. Whether it lies before or after the expiry shows only in the
        // level.
        EXPECT_EQ(expiry.days, c.days) << c.text;
        EXPECT_EQ(expiry.level, c.level) << c.text;
        EXPECT_EQ(expiry_colour(expiry.level), c.colour) << c.text;
        EXPECT_EQ(expiry_text(expiry), c.text);
    }
}

TEST(HeaderFilter, MatchesNameOrValueWithoutCase) {
    // An empty filter matches every header, so an untouched filter box hides nothing.
    EXPECT_TRUE(header_matches("set-cookie", "a=1", ""));
    EXPECT_TRUE(header_matches("set-cookie", "a=1", "COOKIE"));
    EXPECT_TRUE(header_matches("content-type", "text/HTML", "html"));
    EXPECT_FALSE(header_matches("content-type", "text/html", "cookie"));
    EXPECT_FALSE(header_matches("a", "b", "ab"));  // not across name and value
}

TEST(HeaderTable, KeepsEveryRepeatInOrderUnderTheFilter) {
    const std::vector<std::pair<std::string, std::string>> headers{
        {"set-cookie", "a=1"}, {"location", "/next"}, {"set-cookie", "b=2"}, {"vary", "Cookie"}};
    // The result holds indexes into the headers, not copies, so repeated names stay apart and keep
    // their order.
    EXPECT_EQ(shown_headers(headers, ""), (std::vector<std::size_t>{0, 1, 2, 3}));
    // Index 3 is here for its value: "vary" does not match, but "Cookie" does.
    EXPECT_EQ(shown_headers(headers, "cookie"), (std::vector<std::size_t>{0, 2, 3}));
    EXPECT_EQ(shown_headers(headers, "B=2"), (std::vector<std::size_t>{2}));
    EXPECT_TRUE(shown_headers(headers, "etag").empty());
}

TEST(Warnings, EachOnceInOrderNamingTheHopsThatHadIt) {
    InspectionTrace trace;
    trace.hops.resize(1);
    trace.hops[0].warnings = {"certificate expires in 3 days"};
    // With a single hop there is nothing to tell apart, so the line has no hop prefix.
    EXPECT_EQ(warning_lines(trace), (std::vector<std::string>{"certificate expires in 3 days"}));
    // Growing the vector keeps hop 0 and its warning, which hop 2 then repeats. The repeat joins
    // the first line as "Hops 1, 3", and lines stand in the order their text first appeared. Hops
    // are numbered from 1 in the text.
    trace.hops.resize(3);
    trace.hops[1].warnings = {"redirect from https to http", "404 Not Found"};
    trace.hops[2].warnings = {"certificate expires in 3 days"};
    EXPECT_EQ(warning_lines(trace),
              (std::vector<std::string>{"Hops 1, 3: certificate expires in 3 days",
                                        "Hop 2: redirect from https to http", "Hop 2: 404 Not Found"}));
}

TEST(BodyFacts, CharsetComesFromTheContentType) {
    InspectionResult result;
    // A missing content type and one without a charset both give an empty string, so a caller need
    // not tell them apart.
    EXPECT_EQ(body_charset(result), "");
    result.headers["content-type"] = "text/html; charset=ISO-8859-1";
    EXPECT_EQ(body_charset(result), "ISO-8859-1");
    result.headers["content-type"] = "application/json";
    EXPECT_EQ(body_charset(result), "");
}

}  // namespace
}  // namespace sondo
