#include "ui/result_view.hpp"

#include <gtest/gtest.h>

#include "report/text_report.hpp"
#include "report/trace_text.hpp"
#include "ui/large_body.hpp"
#include "ui/result_summary.hpp"

namespace sondo {
namespace {

InspectionResult result_for(const std::string& url, const std::string& body) {
    InspectionResult result;
    result.status_code = 200;
    result.requested_url = url;
    result.final_url = url;
    result.client_ips = {"Local: 192.0.2.77"};
    result.body = body;
    return result;
}

TEST(ComposeResultText, ErrorTextShowsAsItIs) {
    EXPECT_EQ(compose_result_text(WorkerErrorText{"Error: All requests failed"}), "Error: All requests failed");
}

InspectionOutcome success(const InspectionResult& result) {
    RequestOptions options;
    options.url = result.requested_url;
    return InspectionOutcome{options, result};
}

InspectionOutcome failure(const std::string& target, bool tls, const std::string& message) {
    RequestOptions options;
    options.url = target;
    options.use_tls = tls;
    return InspectionOutcome{options, std::unexpected(InspectionError{.cause = message})};
}

TEST(ComposeResultText, OneResultIsItsReportAlone) {
    const InspectionResult result = result_for("https://example.com/", "Hello\n");
    const std::string text = compose_result_text(WorkerResults{{success(result)}});
    EXPECT_EQ(text, format_report(result));
    EXPECT_TRUE(text.starts_with("Your requested address is: https://example.com/\n"));
}

TEST(ComposeResultText, SeveralResultsAreNumberedBlocks) {
    const InspectionResult first = result_for("https://example.com/", "one\n");
    const InspectionResult second = result_for("https://www.example.com/", "two");
    const InspectionResult third = result_for("https://example.org/", "");
    EXPECT_EQ(compose_result_text(WorkerResults{{success(first), success(second), success(third)}}),
              "========== Request 1 ==========\n\n" + format_report(first) + "\n\n" +
                  "========== Request 2 ==========\n\n" + format_report(second) + "\n\n" +
                  "========== Request 3 ==========\n\n" + format_report(third));
}

// Causes come below the line that says all failed, or after the reports; the
// report numbering counts successes only, as before.
TEST(ComposeResultText, FailuresAreListedWithMaskedUrls) {
    const InspectionResult ok = result_for("https://example.com/", "body");
    const InspectionOutcome refused = failure("user:secret@127.0.0.1:9/x", false, "error sending request: refused");
    const InspectionOutcome malformed = failure("exa mple", true, "invalid domain character");
    const std::string refused_line = "Request failed for http://user:***@127.0.0.1:9/x: error sending request: refused";
    const std::string malformed_line = "Request failed for https://exa mple: invalid domain character";
    struct Case {
        std::vector<InspectionOutcome> outcomes;
        std::string text;
    };
    const Case cases[] = {
        {{refused}, "Error: All requests failed\n" + refused_line},
        {{refused, malformed}, "Error: All requests failed\n" + refused_line + "\n" + malformed_line},
        {{refused, success(ok)}, format_report(ok) + "\n\n" + refused_line},
        {{success(ok), malformed, success(ok)},
         "========== Request 1 ==========\n\n" + format_report(ok) + "\n\n========== Request 2 ==========\n\n" +
             format_report(ok) + "\n\n" + malformed_line},
    };
    for (const Case& c : cases) EXPECT_EQ(compose_result_text(WorkerResults{c.outcomes}), c.text);
}

InspectionTrace one_hop(const std::string& url, const std::string& error = {}) {
    HopTrace hop;
    hop.method = "GET";
    hop.url = url;
    hop.status_code = error.empty() ? 200 : 0;
    hop.http_version = error.empty() ? "1.1" : "";
    if (!error.empty()) hop.error = error;
    return InspectionTrace{{hop}};
}

// "Trace" ticked: every report, and every failure line, is followed by the
// section the console prints with --verbose; unticked, nothing changes.
TEST(ComposeResultText, TracedOutcomesAreFollowedByTheirTraceSection) {
    const InspectionResult first = result_for("https://example.com/", "one\n");
    const InspectionResult second = result_for("https://www.example.com/", "two");
    InspectionOutcome traced_first = success(first);
    traced_first.options.record_trace = true;
    traced_first.trace = one_hop("https://example.com/");
    InspectionOutcome traced_second = success(second);
    traced_second.options.record_trace = true;
    traced_second.trace = one_hop("https://www.example.com/");
    InspectionOutcome refused = failure("127.0.0.1:9", false, "error sending request: refused");
    refused.options.record_trace = true;
    refused.trace = one_hop("http://127.0.0.1:9/", "error sending request: refused");
    const std::string refused_line = "Request failed for http://127.0.0.1:9: error sending request: refused";

    struct Case {
        std::vector<InspectionOutcome> outcomes;
        std::string text;
    };
    const Case cases[] = {
        {{traced_first}, format_report(first) + "\n" + format_trace(traced_first.trace)},
        {{traced_first, traced_second},
         "========== Request 1 ==========\n\n" + format_report(first) + "\n" + format_trace(traced_first.trace) +
             "\n\n========== Request 2 ==========\n\n" + format_report(second) + "\n\n" +
             format_trace(traced_second.trace)},
        {{refused}, "Error: All requests failed\n" + refused_line + "\n" + format_trace(refused.trace)},
        {{success(first)}, format_report(first)},
    };
    for (const Case& c : cases) EXPECT_EQ(compose_result_text(WorkerResults{c.outcomes}), c.text);
    EXPECT_NE(cases[0].text.find("\nTrace:\n  1  200  "), std::string::npos) << cases[0].text;
    EXPECT_NE(cases[0].text.find("\n\nHop 1\n  method "), std::string::npos) << cases[0].text;
}

TEST(OutcomeDetails, VersionTimeAndSizeAtAGlance) {
    InspectionOutcome h2 = success(result_for("https://example.com/", std::string(1536, 'x')));
    h2.trace.http_version = "2";
    h2.trace.elapsed = std::chrono::microseconds(12'345);
    InspectionOutcome slow = success(result_for("http://example.com/", "hi"));
    slow.trace.http_version = "1.1";
    slow.trace.elapsed = std::chrono::microseconds(2'500'000);
    InspectionOutcome refused = failure("127.0.0.1:9", false, "refused");
    refused.trace.elapsed = std::chrono::microseconds(850);
    struct Case {
        InspectionOutcome outcome;
        std::string details;
    };
    const Case cases[] = {
        {h2, "HTTP/2  12.3 ms  1.5 KiB"},
        {slow, "HTTP/1.1  2.50 s  2 B"},
        {refused, "850 \u00B5s"},
        {failure("exa mple", true, "invalid domain character"), ""},  // never reached the network
    };
    for (const Case& c : cases) EXPECT_EQ(outcome_details(c.outcome), c.details);
}

TEST(CutAtCharacter, NeverSplitsACharacter) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string kept;
    };
    const Case cases[] = {
        {"abc", 3, "abc"},
        {"abcd", 3, "abc"},
        {"ab\u00e9", 3, "ab"},                        // 2-byte character across the limit
        {"a\U0001F600", 4, "a"},                      // 4-byte character across the limit
        {"a\U0001F600", 5, "a\U0001F600"},            // ends right at the limit
        {"\x80\x80\x80\x80\x80", 3, "\x80\x80\x80"},  // continuation bytes of no character
        {"", 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(cut_at_character(c.text, c.limit), c.kept) << c.text << " at " << c.limit;
}

TEST(ComposeBatchText, EachLargeBodyOfSeveralIsCutWithItsLine) {
    ShownBatch batch{"12:00:00",
                     {success(result_for("https://a.example/", std::string(10, 'a'))),
                      success(result_for("https://b.example/", "short")),
                      success(result_for("https://c.example/", std::string(12, 'c')))},
                     {}};
    const BatchText cut = compose_batch_text(batch, 8);
    EXPECT_TRUE(cut.cut);
    std::string expected;
    append_numbered_block(expected, 1,
                          format_report(result_for("https://a.example/", std::string(8, 'a'))) +
                              "\n[Body cut after 8 of 10 bytes: \"Show all\" shows all of it]");
    append_numbered_block(expected, 2, format_report(*batch.outcomes[1].result));
    append_numbered_block(expected, 3,
                          format_report(result_for("https://c.example/", std::string(8, 'c'))) +
                              "\n[Body cut after 8 of 12 bytes: \"Show all\" shows all of it]");
    EXPECT_EQ(cut.text, expected);
    // With room for every body the text is the plain one, byte for byte.
    const BatchText whole = compose_batch_text(batch, 12);
    EXPECT_FALSE(whole.cut);
    EXPECT_EQ(whole.text, compose_outcomes_text(batch.outcomes));
}

}  // namespace
}  // namespace sondo
