/*
 * Checks the way from an echo service's reply to a public address, first on plain text and then
 * over HTTP against a local fixture server. The fixture class starts the server with canned
 * replies, fetch runs the lookup coroutine to its end, and the log then shows which paths were
 * asked and in what order. The lookup walks the URLs in the given order and ends at the first body
 * that is an address; a page, an empty body, a failure or a timeout moves it on.
 */
#include "network_utils/public_address.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture_process.hpp"
#include "run_on_loop.hpp"

namespace sondo {
namespace {

using test::FixtureProcess;
using test::run_on_loop;
using test::ScratchFile;
using Lines = std::vector<std::string>;

TEST(PublicAddressFromBody, KeepsTheTrimmedTextOnlyWhenItIsAnAddress) {
    const struct {
        const char* body;
        std::optional<std::string> expected;
    } cases[] = {
        {"203.0.113.7", "203.0.113.7"},
        {"203.0.113.7\n", "203.0.113.7"},
        {" \t203.0.113.7\r\n", "203.0.113.7"},
        {"\u00a0203.0.113.7\u2003", "203.0.113.7"},  // Unicode white space too
        {"2001:DB8::7\n", "2001:DB8::7"},            // kept as written
        {"::ffff:203.0.113.7", "::ffff:203.0.113.7"},
        {"", std::nullopt},
        {" \n", std::nullopt},
        {"<html><body>203.0.113.7</body></html>", std::nullopt},
        {"203.0.113.7 extra", std::nullopt},
        {"203.0.113", std::nullopt},
        {"203.0.113.256", std::nullopt},
        {"fe80::1%eth0", std::nullopt},
        {"[2001:db8::7]", std::nullopt},
    };
    // The trimmed text must be an address from end to end, so trailing words, brackets or a zone
    // suffix such as %eth0 give nullopt.
    for (const auto& c : cases) {
        EXPECT_EQ(public_address_from_body(c.body), c.expected) << '"' << c.body << '"';
    }
}

class PublicAddress : public ::testing::Test {
protected:
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(echo_.port()) + path; }

    std::optional<std::string> fetch(const Lines& urls, std::chrono::milliseconds limit = kEchoAttemptLimit) {
        return run_on_loop(fetch_public_address(urls, limit, {}));
    }

    // Must stay declared before echo_: members are built in declaration order, and the server's
    // arguments use the path of this log.
    ScratchFile log_{"echo-requests"};
    FixtureProcess echo_{"echo_server.py", {"--log", log_.path().string(), "--routes", R"({
        "/html": {"content_type": "text/html", "body": "<!doctype html><p>Your IP is 203.0.113.7</p>"},
        "/empty": {"body": ""},
        "/newline": {"body": "203.0.113.7\n"},
        "/error": {"status": 500, "body": "198.51.100.9"},
        "/v6": {"body": "2001:db8::7\n"},
        "/stall": {"delay": 60, "body": "192.0.2.99"},
        "/plain": {"body": " 198.51.100.20 "}
    })"}};
};

TEST_F(PublicAddress, SkipsAnswersThatAreNoAddressAndAsksTheNext) {
    EXPECT_EQ(fetch({url("/html"), url("/empty"), url("/newline")}), "203.0.113.7");
    EXPECT_EQ(log_.lines(), (Lines{"GET /html", "GET /empty", "GET /newline"}));
}

TEST_F(PublicAddress, StopsAtTheFirstAddress) {
    EXPECT_EQ(fetch({url("/plain"), url("/newline")}), "198.51.100.20");
    EXPECT_EQ(log_.lines(), (Lines{"GET /plain"}));
}

// The reply is a 500 whose body is an address, and the body alone decides.
TEST_F(PublicAddress, StatusCodeDoesNotMatter) { EXPECT_EQ(fetch({url("/error")}), "198.51.100.9"); }

TEST_F(PublicAddress, Ipv6Answer) { EXPECT_EQ(fetch({url("/v6")}), "2001:db8::7"); }

TEST_F(PublicAddress, FailedConnectionsAndBadUrlsAreSkipped) {
    // Port 9 of loopback refuses the connection.
    EXPECT_EQ(fetch({"http://127.0.0.1:9/", "not a url", url("/newline")}), "203.0.113.7");
}

TEST_F(PublicAddress, NothingWhenNoServiceAnswersWithAnAddress) {
    // No route is set up for /missing, yet the request is logged. The call with an empty list adds
    // no line, so the log ends with three.
    EXPECT_EQ(fetch({url("/html"), url("/empty"), url("/missing")}), std::nullopt);
    EXPECT_EQ(fetch({}), std::nullopt);
    EXPECT_EQ(log_.lines(), (Lines{"GET /html", "GET /empty", "GET /missing"}));
}

TEST_F(PublicAddress, StalledServiceIsAbandonedAfterItsLimit) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fetch({url("/stall"), url("/newline")}), "203.0.113.7");
    const auto waited = std::chrono::steady_clock::now() - start;
    // The real limit; the service itself would hold out for a minute.
    EXPECT_GE(waited, kEchoAttemptLimit - std::chrono::milliseconds(100));
    // The stall lasts 60 seconds, so finishing within 30 shows that the attempt was cut off and
    // not waited out. The lower bound allows 100 ms of slack.
    EXPECT_LT(waited, std::chrono::seconds(30));
    EXPECT_EQ(log_.lines(), (Lines{"GET /stall", "GET /newline"}));
}

}  // namespace
}  // namespace sondo
