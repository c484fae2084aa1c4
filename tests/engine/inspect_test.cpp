// The inspection pipeline end to end against the loopback fixture.

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <string>

#include "engine/inspect.hpp"
#include "fixture_process.hpp"
#include "http_client/client_builders.hpp"
#include "run_on_loop.hpp"

namespace sondo {
namespace {

using test::FixtureProcess;
using test::run_on_loop;

class Inspect : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = std::make_unique<FixtureProcess>("http_fixture.py");
        // No echo services; the only name server is a closed loopback port.
        auto settings = std::make_shared<EngineSettings>();
        settings->network.dns_servers = {NameServer{asio::ip::make_address("127.0.0.1"), 9}};
        settings_ = std::move(settings);
        shared_ = build_shared_client(settings_->connection).value();
    }
    static void TearDownTestSuite() {
        shared_.reset();
        settings_.reset();
        server_.reset();
    }
    static std::string host() { return "127.0.0.1:" + std::to_string(server_->port()); }

    static std::expected<InspectionResult, InspectionError> run(RequestOptions options) {
        return run_on_loop(inspect(std::move(options), shared_, settings_));
    }
    static RequestOptions options_for(std::string target) {
        RequestOptions options;
        options.url = std::move(target);
        options.follow_redirects = true;
        return options;
    }

    static std::unique_ptr<FixtureProcess> server_;
    static std::shared_ptr<HttpClient> shared_;
    static std::shared_ptr<const EngineSettings> settings_;
};
std::unique_ptr<FixtureProcess> Inspect::server_;
std::shared_ptr<HttpClient> Inspect::shared_;
std::shared_ptr<const EngineSettings> Inspect::settings_;

TEST_F(Inspect, UrlParseFailuresAreTheParsersMessages) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "empty host"},
        {"   ", "empty host"},
        {"example.org:65536", "invalid port number"},
        {"[::1", "invalid IPv6 address"},
        {"exa mple.org", "invalid domain character"},
    };
    for (const auto& [target, message] : cases) {
        auto result = run(options_for(target));
        ASSERT_FALSE(result) << target;
        EXPECT_EQ(result.error().message(), message) << target;
    }
}

TEST_F(Inspect, CompleteRecordOfAPlainAnswer) {
    auto result = run(options_for("  " + host() + "/headers  "));
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->status_code, 200);
    EXPECT_EQ(result->status_text, "200 OK");  // the server said "Custom Reason"
    EXPECT_EQ(result->requested_url, "http://" + host() + "/headers");
    EXPECT_EQ(result->final_url, result->requested_url);
    EXPECT_EQ(result->headers.at("set-cookie"), "b=2");
    EXPECT_EQ(result->headers.at("x-latin"), "");
    EXPECT_EQ(result->headers.at("x-plain"), "yes");
    EXPECT_EQ(result->body, "headers");
}

TEST_F(Inspect, BareHostGetsTheRootPath) {
    auto result = run(options_for(host()));
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->requested_url, "http://" + host() + "/");
    EXPECT_EQ(result->status_text, "404 Not Found");
}

TEST_F(Inspect, PasswordsAreMaskedAndFinalUrlHasNoCredentials) {
    auto result = run(options_for("user:secret@" + host() + "/echo"));
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->requested_url, "http://user:***@" + host() + "/echo");
    EXPECT_EQ(result->final_url, "http://" + host() + "/echo");
    EXPECT_NE(result->body.find("Basic dXNlcjpzZWNyZXQ="), std::string::npos);

    auto options = options_for("user:secret@" + host() + "/delay?seconds=3");
    options.timeout = 1;
    auto failed = run(options);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(),
              "error sending request for url (http://user:***@" + host() + "/delay?seconds=3): operation timed out");
}

TEST_F(Inspect, LargestTimeoutIsAPlainLongLimit) {
    auto options = options_for(host() + "/echo");
    options.timeout = std::numeric_limits<std::uint64_t>::max();
    auto result = run(options);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->status_code, 200);
}

TEST_F(Inspect, TimeoutZeroFailsAtOnce) {
    auto options = options_for(host() + "/echo");
    options.timeout = 0;
    auto result = run(options);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(),
              "error sending request for url (http://" + host() + "/echo): operation timed out");
}

TEST_F(Inspect, RedirectsFollowedOrNotAsAsked) {
    auto followed = run(options_for(host() + "/redirect/2"));
    ASSERT_TRUE(followed) << followed.error().message();
    EXPECT_EQ(followed->status_code, 200);
    EXPECT_EQ(followed->final_url, "http://" + host() + "/redirect/0");
    EXPECT_FALSE(followed->headers.contains("location"));

    auto options = options_for(host() + "/redirect/2");
    options.follow_redirects = false;
    auto not_followed = run(options);
    ASSERT_TRUE(not_followed) << not_followed.error().message();
    EXPECT_EQ(not_followed->status_text, "302 Found");
    EXPECT_EQ(not_followed->final_url, not_followed->requested_url);
    EXPECT_EQ(not_followed->headers.at("location"), "/redirect/1");

    auto ten = run(options_for(host() + "/redirect/10"));
    ASSERT_FALSE(ten);
    EXPECT_EQ(ten.error().message(),
              "error following redirect for url (http://" + host() + "/redirect/1): too many redirects");
}

TEST_F(Inspect, PostAndGetBodies) {
    auto post = options_for(host() + "/echo");
    post.is_post = true;
    auto posted = run(post);
    ASSERT_TRUE(posted) << posted.error().message();
    EXPECT_NE(posted->body.find("\"method\": \"POST\""), std::string::npos);
    EXPECT_NE(posted->body.find("[\"Content-Length\", \"0\"]"), std::string::npos) << posted->body;

    auto get = options_for(host() + "/echo");
    get.data = "hello";
    auto got = run(get);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_NE(got->body.find("\"method\": \"GET\""), std::string::npos);
    EXPECT_NE(got->body.find("\"body\": \"hello\""), std::string::npos);
    EXPECT_EQ(got->body.find("Content-Type"), std::string::npos);
}

TEST_F(Inspect, PathAndQuerySentAsTheParserWroteThem) {
    // Characters the URL Standard leaves unescaped, and dot segments it removed.
    auto result = run(options_for(host() + "/echo/../echo?a=|^`{}'&b=%41 c"));
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->requested_url, "http://" + host() + "/echo?a=|^`{}%27&b=%41%20c");
    EXPECT_NE(result->body.find(R"("path": "/echo?a=|^`{}%27&b=%41%20c")"), std::string::npos) << result->body;
}

TEST_F(Inspect, Ipv6LiteralKeepsBracketsAndPort) {
    FixtureProcess on_ipv6("http_fixture.py", {"--host", "::1"});
    const std::string target = "[::1]:" + std::to_string(on_ipv6.port()) + "/echo";
    auto result = run(options_for(target));
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->requested_url, "http://" + target);
    EXPECT_EQ(result->final_url, "http://" + target);
    EXPECT_EQ(result->status_code, 200);
}

TEST_F(Inspect, BodyDecodedByItsCharset) {
    const std::pair<std::string, std::string> cases[] = {
        {"/bytes?hex=68c3a9", "h\xc3\xa9"},
        {"/bytes?hex=68e9", "h\xef\xbf\xbd"},
        {"/bytes?type=text%2Fplain%3Bcharset%3Dlatin1&hex=68e9", "h\xc3\xa9"},
        {"/bytes?type=text%2Fplain%3Bcharset%3Dnonsense&hex=68c3a9", "h\xc3\xa9"},
        {"/bytes?type=text%2Fplain%3Bcharset%3Dutf-8&hex=fffe6800e900", "h\xc3\xa9"},
    };
    for (const auto& [path, text] : cases) {
        auto result = run(options_for(host() + path));
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(result->body, text) << path;
    }
}

// Every inspection of a run uses the run's pool, whatever its time limit and
// redirect choice: those belong to its transfer.
TEST_F(Inspect, EveryInspectionReusesTheSharedConnection) {
    auto first = run(options_for(host() + "/echo"));
    ASSERT_TRUE(first) << first.error().message();
    auto limited = options_for(host() + "/echo");
    limited.timeout = 5;
    auto not_following = options_for(host() + "/echo");
    not_following.follow_redirects = false;
    for (const auto& options : {options_for(host() + "/echo"), limited, not_following}) {
        auto later = run(options);
        ASSERT_TRUE(later) << later.error().message();
        EXPECT_EQ(later->headers.at("x-connection"), first->headers.at("x-connection"));
    }
}

// The per-request settings still hold on the shared client.
TEST_F(Inspect, RequestSettingsTravelWithTheTransfer) {
    auto not_following = options_for(host() + "/redirect/1");
    not_following.follow_redirects = false;
    auto kept = run(not_following);
    ASSERT_TRUE(kept) << kept.error().message();
    EXPECT_EQ(kept->status_code, 302);

    auto following = run(options_for(host() + "/redirect/1"));
    ASSERT_TRUE(following) << following.error().message();
    EXPECT_EQ(following->status_code, 200);

    auto limited = options_for(host() + "/delay?seconds=3");
    limited.timeout = 1;
    auto late = run(limited);
    ASSERT_FALSE(late);
    EXPECT_NE(late.error().message().find("timed out"), std::string::npos) << late.error().message();
}

}  // namespace
}  // namespace sondo
