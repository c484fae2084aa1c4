/*
 * Checks how traced inspections become a HAR document. The helpers hop and traced build a chain of
 * requests with chosen times; har_entries turns the chain into entries, which are checked for
 * their phases, start times and links to one another. The last test puts the document together in
 * writing order: the opening, then the entry texts, then a closing that carries the pages. The
 * finished text must parse with entries and without.
 */
#include "report/har_document.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

namespace sondo {
namespace {

// The five times are microseconds counted from the start of the hop: name found, connected, TLS
// ready, first byte, end. Each is a point in time, not a length, so phases come from differences
// between them.
HopTrace hop(std::string url, std::optional<bool> new_connection, HopTimings timings) {
    HopTrace h;
    h.method = "GET";
    h.url = std::move(url);
    h.new_connection = new_connection;
    h.timings = timings;
    return h;
}

InspectionOutcome traced(std::vector<HopTrace> hops, bool failed) {
    RequestOptions options;
    options.url = "a.example/";
    options.use_tls = true;
    InspectionOutcome outcome{std::move(options), InspectionResult{}};
    // Replaces the success set above; the hops are kept, because a failed inspection may have gone
    // through several before it ended.
    if (failed) outcome.result = std::unexpected(InspectionError{.kind = FailureKind::time_limit, .cause = "late"});
    outcome.trace.hops = std::move(hops);
    // The start is 04:00:05.000250, with 250 microseconds beyond the whole second to show that
    // entries print milliseconds and drop the rest.
    outcome.trace.started = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + std::chrono::hours{4} +
                            std::chrono::microseconds{5'000'250};
    return outcome;
}

// libcurl's points in time become HAR's phases: connect includes ssl, time
// is the sum of the rest, and what a hop never did is -1.
TEST(HarDocument, TimingsFromThePointsInTime) {
    struct Case {
        const char* what;
        HopTrace hop;
        nlohmann::json timings;
        double time;
    };
    // For the first case, dns is 1.0, connect 7.0 - 1.0 = 6.0, ssl 7.0 - 3.0 = 4.0, wait 9.5 - 7.0
    // = 2.5 and receive 10.0 - 9.5 = 0.5. Without ssl these add up to 10.0. In the refused case
    // connect takes the time left after the name lookup, 0.9 - 0.5 = 0.4. A zero dns time gives
    // 0.0 on a new connection but -1 on a reused one.
    const Case cases[] = {
        {"new TLS connection",
         hop("https://a.example/", true, {1000, 3000, 7000, 9500, 10000}),
         {{"blocked", -1}, {"dns", 1.0}, {"connect", 6.0}, {"ssl", 4.0}, {"send", 0}, {"wait", 2.5}, {"receive", 0.5}},
         10.0},
        {"new connection in clear",
         hop("http://a.example/", true, {0, 2000, 0, 2500, 4000}),
         {{"blocked", -1}, {"dns", 0.0}, {"connect", 2.0}, {"ssl", -1}, {"send", 0}, {"wait", 0.5}, {"receive", 1.5}},
         4.0},
        {"reused connection",
         hop("https://a.example/b", false, {0, 0, 0, 800, 1000}),
         {{"blocked", -1}, {"dns", -1}, {"connect", -1}, {"ssl", -1}, {"send", 0}, {"wait", 0.8}, {"receive", 0.2}},
         1.0},
        {"refused: no connection, no answer",
         hop("https://a.example/", std::nullopt, {500, 0, 0, 0, 900}),
         {{"blocked", -1}, {"dns", 0.5}, {"connect", 0.4}, {"ssl", -1}, {"send", 0}, {"wait", 0.0}, {"receive", 0.0}},
         0.9},
    };
    for (const Case& c : cases) {
        const auto entries = har_entries(traced({c.hop}, false), "page_1");
        ASSERT_EQ(entries.size(), 1u) << c.what;
        EXPECT_EQ(entries[0]["timings"], c.timings) << c.what;
        // The total is compared with a small tolerance because it may be a sum of fractions that
        // binary floating point cannot hold exactly.
        EXPECT_DOUBLE_EQ(entries[0]["time"].get<double>(), c.time) << c.what;
    }
}

TEST(HarDocument, HopsFollowEachOtherAndAFailureEndsTheChain) {
    // This hop ends after 4000 microseconds, so the next one starts at 05.000250 + 0.004 =
    // 05.004250 and is printed as 05.004.
    HopTrace first = hop("https://a.example/", true, {0, 1000, 2000, 3000, 4000});
    first.status_code = 301;
    first.reason = "Moved";
    first.http_version = "1.1";
    first.headers = {{"location", "/b"}, {"set-cookie", "a=1"}, {"set-cookie", "b=2"}};
    first.response_header_bytes = 80;
    first.local_port = 40000;
    first.remote_address = "192.0.2.1";
    // No status is set, which marks a hop without an answer: its entry has status 0 and body size
    // -1.
    HopTrace second = hop("https://a.example/b", false, {0, 0, 0, 0, 30'000'000});
    second.error = "Operation timed out";
    second.local_port = 40000;
    const auto entries = har_entries(traced({first, second}, true), "page_3");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["startedDateTime"], "2026-12-17T04:00:05.000Z");
    EXPECT_EQ(entries[1]["startedDateTime"], "2026-12-17T04:00:05.004Z");
    EXPECT_EQ(entries[0]["pageref"], "page_3");
    // The full URL is expected here, not the bare /b of the location header.
    EXPECT_EQ(entries[0]["response"]["redirectURL"], "https://a.example/b");
    // Headers form a list and not an object, so both set-cookie lines survive in their order.
    EXPECT_EQ(entries[0]["response"]["headers"][2], (nlohmann::json{{"name", "set-cookie"}, {"value", "b=2"}}));
    EXPECT_EQ(entries[0]["response"]["headersSize"], 80);
    // Both hops used local port 40000, so a reader can see that the connection was shared.
    EXPECT_EQ(entries[0]["connection"], entries[1]["connection"]);
    EXPECT_FALSE(entries[0].contains("comment"));
    // The inspection's own failure, with its kind, on the last entry.
    EXPECT_EQ(entries[1]["response"]["status"], 0);
    EXPECT_EQ(entries[1]["response"]["bodySize"], -1);
    // The cause of the inspection is expected here, not the "Operation timed out" of the hop
    // itself.
    EXPECT_EQ(entries[1]["comment"], "late");
    EXPECT_EQ(entries[1]["_error"], "time_limit");
    EXPECT_FALSE(entries[1].contains("serverIPAddress"));
}

TEST(HarDocument, DocumentIsWholeWithOrWithoutEntries) {
    for (const bool with_entry : {false, true}) {
        std::string text = har_opening("9.9");
        std::vector<HarPage> pages;
        if (with_entry) {
            const InspectionOutcome outcome = traced({}, true);
            for (const auto& entry : har_entries(outcome, har_page_id(1))) text += har_entry_text(entry);
            pages.push_back(har_page(outcome));
        }
        // Pages are written after the entries, so they have to be collected until the end.
        write_har_closing(pages, [&text](std::string_view piece) { text += piece; });
        const auto log = nlohmann::json::parse(text)["log"];
        EXPECT_EQ(log["version"], "1.2");
        EXPECT_EQ(log["creator"], (nlohmann::json{{"name", "sondo"}, {"version", "9.9"}}));
        EXPECT_EQ(log["entries"].size(), with_entry ? 1u : 0u);
        EXPECT_EQ(log["pages"].size(), with_entry ? 1u : 0u);
        if (with_entry) {
            EXPECT_EQ(log["pages"][0]["title"], "https://a.example/");
            EXPECT_EQ(log["entries"][0]["request"]["url"], "https://a.example/");
            EXPECT_EQ(log["entries"][0]["_error"], "time_limit");
        }
    }
}

}  // namespace
}  // namespace sondo
