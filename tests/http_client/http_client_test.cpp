// The HTTP client against the loopback fixtures: bodies, headers, redirects,
// time limits, credentials, TLS with HTTP/2 and the connection pool.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include "fixture_process.hpp"
#include "http_client/client_builders.hpp"
#include "http_client/http_client.hpp"
#include "http_client/response_sink.hpp"
#include "run_on_loop.hpp"

namespace sondo {
namespace {

using test::FixtureProcess;
using test::run_on_loop;
using namespace std::chrono_literals;

Url url_of(const std::string& text) {
    auto url = Url::parse(text);
    if (!url) throw std::runtime_error("bad test URL " + text);
    return *std::move(url);
}

std::unique_ptr<HttpClient> client_with(ClientSettings settings, ConnectionSettings connection = {}) {
    auto client = HttpClient::create(settings, std::move(connection));
    if (!client) throw std::runtime_error(client.error());
    return *std::move(client);
}

std::expected<HttpResponse, HttpError> send(HttpClient& client, const std::string& url,
                                            HttpMethod method = HttpMethod::get,
                                            std::optional<std::string> body = std::nullopt) {
    return run_on_loop(client.send(HttpRequest{method, url_of(url), std::move(body)}));
}

// Connections that trust the roots in `ca` and no others.
ConnectionSettings trusting(const std::string& ca) {
    return ConnectionSettings{.proxies = {}, .trusted_roots_file = ca};
}

nlohmann::json echo_of(const HttpResponse& response) { return nlohmann::json::parse(response.body); }

// The value of a request header as the fixture received it, or nothing.
std::optional<std::string> received_header(const nlohmann::json& echo, const std::string& name) {
    for (const auto& pair : echo["headers"]) {
        std::string key = pair[0];
        std::ranges::transform(key, key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (key == name) return pair[1].get<std::string>();
    }
    return std::nullopt;
}

std::string connection_of(const HttpResponse& response) {
    return std::string(response.header("x-connection").value_or(""));
}

class PlainHttp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = std::make_unique<FixtureProcess>("http_fixture.py");
        other_ = std::make_unique<FixtureProcess>("http_fixture.py");
    }
    static void TearDownTestSuite() {
        server_.reset();
        other_.reset();
    }
    static std::string base() { return "http://127.0.0.1:" + std::to_string(server_->port()); }
    static std::string other_base() { return "http://127.0.0.1:" + std::to_string(other_->port()); }

    static std::unique_ptr<FixtureProcess> server_;
    static std::unique_ptr<FixtureProcess> other_;
};
std::unique_ptr<FixtureProcess> PlainHttp::server_;
std::unique_ptr<FixtureProcess> PlainHttp::other_;

TEST_F(PlainHttp, ErrorStatusesAreResponsesWithTheirBodies) {
    auto client = client_with({30s, true});
    for (int code : {404, 500, 204, 304}) {
        auto response = send(*client, base() + "/status/" + std::to_string(code));
        ASSERT_TRUE(response) << response.error().message();
        EXPECT_EQ(response->status_code, code);
        EXPECT_EQ(response->body, (code == 204 || code == 304) ? "" : "status " + std::to_string(code));
        EXPECT_EQ(response->http_version, CURL_HTTP_VERSION_1_1);
    }
}

TEST_F(PlainHttp, HeadersInOrderWithLowerCaseNamesAndRawValues) {
    auto client = client_with({30s, true});
    auto response = send(*client, base() + "/headers");
    ASSERT_TRUE(response) << response.error().message();
    std::vector<std::pair<std::string, std::string>> cookies;
    for (const auto& header : response->headers) {
        if (header.first == "set-cookie") cookies.push_back(header);
    }
    ASSERT_EQ(cookies.size(), 2u);
    EXPECT_EQ(cookies[0].second, "a=1");
    EXPECT_EQ(cookies[1].second, "b=2");
    EXPECT_EQ(response->header("x-latin"), std::optional<std::string_view>("caf\xe9"));
    EXPECT_EQ(response->header("x-plain"), std::optional<std::string_view>("yes"));
}

TEST_F(PlainHttp, InterimResponseHeadersAreDropped) {
    auto client = client_with({30s, true});
    auto response = send(*client, base() + "/interim");
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->status_code, 200);
    EXPECT_EQ(response->header("x-final"), std::optional<std::string_view>("yes"));
    EXPECT_FALSE(response->header("link"));
    EXPECT_EQ(response->body, "final");
}

TEST_F(PlainHttp, HeaderLineStartingWithHttpIsAHeaderNotANewHead) {
    auto client = client_with({30s, true});
    auto response = send(*client, base() + "/lookalike");
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->header("set-cookie"), std::optional<std::string_view>("a=1"));
    EXPECT_EQ(response->header("http/x"), std::optional<std::string_view>("y"));
    EXPECT_EQ(response->header("content-type"), std::optional<std::string_view>("text/plain; charset=latin1"));

    // The Location before the look-alike line still leads the redirect.
    auto followed = send(*client, base() + "/lookalike?location=%2Fredirect%2F0");
    ASSERT_TRUE(followed) << followed.error().message();
    EXPECT_EQ(followed->status_code, 200);
    EXPECT_EQ(followed->url, base() + "/redirect/0");
}

std::expected<HttpResponse, HttpError> send_traced(HttpClient& client, const std::string& url,
                                                   std::optional<std::string> body = std::nullopt) {
    return run_on_loop(client.send(HttpRequest{HttpMethod::get, url_of(url), std::move(body), true}));
}

TEST_F(PlainHttp, TraceKeepsEveryHopAndTheFailedOne) {
    auto client = client_with({30s, true});
    auto chain = send_traced(*client, base() + "/redirect/2", "abc");
    ASSERT_TRUE(chain) << chain.error().message();
    ASSERT_EQ(chain->hops.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const HopTrace& hop = chain->hops[i];
        EXPECT_EQ(hop.url, base() + "/redirect/" + std::to_string(2 - i));
        EXPECT_EQ(hop.status_code, i < 2 ? 302 : 200);
        EXPECT_EQ(hop.reason, "Custom Reason");
        EXPECT_EQ(hop.http_version, "1.1");
        EXPECT_EQ(hop.remote_address, "127.0.0.1");
        EXPECT_EQ(hop.remote_port, server_->port());
        EXPECT_EQ(hop.new_connection, i == 0);
        EXPECT_GT(hop.response_header_bytes, 0u);
        EXPECT_LE(hop.timings.first_byte_us, hop.timings.total_us);
        EXPECT_FALSE(hop.tls);
        EXPECT_FALSE(hop.error);
    }
    // The request as sent, each time.
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& request = chain->hops[i].request;
        ASSERT_TRUE(request) << i;
        EXPECT_EQ(request->target, "/redirect/" + std::to_string(2 - i));
        using Header = std::pair<std::string, std::string>;
        EXPECT_EQ(request->headers, (std::vector<Header>{{"Host", "127.0.0.1:" + std::to_string(server_->port())},
                                                         {"Accept", "*/*"},
                                                         {"Content-Length", "3"}}));
    }
    // A GET keeps its body along a chain of 302s.
    EXPECT_EQ(chain->hops[2].request_body_bytes, 3u);
    EXPECT_EQ(chain->hops[2].response_body_bytes, 4u);
    EXPECT_EQ(chain->hops[0].headers[2], (std::pair<std::string, std::string>{"location", "/redirect/1"}));

    // Untraced, nothing is kept.
    auto untraced = send(*client, base() + "/redirect/1");
    ASSERT_TRUE(untraced);
    EXPECT_TRUE(untraced->hops.empty());

    auto refused = send_traced(*client, base() + "/redirect-to?location=http://127.0.0.1:1/");
    ASSERT_FALSE(refused);
    ASSERT_EQ(refused.error().hops.size(), 2u);
    EXPECT_EQ(refused.error().hops[0].status_code, 302);
    EXPECT_EQ(refused.error().hops[1].status_code, 0);
    EXPECT_EQ(refused.error().hops[1].error, refused.error().message());
    // It never got a connection: neither new nor reused.
    EXPECT_EQ(refused.error().hops[0].new_connection, false);
    EXPECT_FALSE(refused.error().hops[1].new_connection.has_value());
    EXPECT_FALSE(refused.error().hops[1].request);
}

TEST_F(PlainHttp, TraceKeepsInterimAnswersTrailersAndMaskedCredentials) {
    auto client = client_with({30s, true});
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    auto interim = send_traced(*client, base() + "/interim");
    ASSERT_TRUE(interim) << interim.error().message();
    ASSERT_EQ(interim->hops.size(), 1u);
    ASSERT_EQ(interim->hops[0].interim.size(), 1u);
    EXPECT_EQ(interim->hops[0].interim[0].status_code, 103);
    EXPECT_EQ(interim->hops[0].interim[0].reason, "Early Hints");
    EXPECT_EQ(interim->hops[0].interim[0].headers, (Pairs{{"link", "early"}}));
    EXPECT_EQ(interim->hops[0].status_code, 200);
    // The answer itself is what it was untraced.
    EXPECT_FALSE(interim->header("link"));
    // A flood of them is counted past what the trace keeps.
    auto many = send_traced(*client, base() + "/interim?count=40");
    ASSERT_TRUE(many) << many.error().message();
    EXPECT_EQ(many->hops[0].interim.size(), kMaxInterimKept);
    EXPECT_EQ(many->hops[0].interim_dropped, 40 - kMaxInterimKept);
    EXPECT_EQ(many->body, "final");

    auto trailers = send_traced(*client, base() + "/trailers");
    ASSERT_TRUE(trailers) << trailers.error().message();
    EXPECT_EQ(trailers->body, "hello");
    EXPECT_EQ(trailers->hops[0].trailers, (Pairs{{"x-checksum", "abc"}, {"x-second", "2"}}));
    EXPECT_FALSE(trailers->header("x-checksum"));
    EXPECT_EQ(trailers->hops[0].response_body_bytes, 5u);

    auto secret = send_traced(*client, "http://user:secret@127.0.0.1:" + std::to_string(server_->port()) + "/echo");
    ASSERT_TRUE(secret) << secret.error().message();
    EXPECT_EQ(received_header(echo_of(*secret), "authorization"), "Basic dXNlcjpzZWNyZXQ=");
    const auto& sent = secret->hops[0].request->headers;
    EXPECT_NE(std::ranges::find(sent, std::pair<std::string, std::string>{"Authorization", "Basic ***"}), sent.end());
}

TEST_F(PlainHttp, RedirectNotFollowedSaysWhyInTheTrace) {
    auto client = client_with({30s, true});
    struct Case {
        std::string path;
        std::string warning;
    } cases[] = {
        {"/redirect-to?location=ftp://elsewhere.test/", "redirect not followed: its Location is no http(s) URL"},
        {"/redirect-to?location=http://a.test:99999/",
         "redirect not followed: its Location is no valid URL (invalid port number)"},
        {"/status/302", "redirect not followed: it has no Location"},
    };
    for (const auto& c : cases) {
        auto response = send_traced(*client, base() + c.path);
        ASSERT_TRUE(response) << c.path << ": " << response.error().message();
        EXPECT_EQ(response->status_code, 302) << c.path;
        ASSERT_EQ(response->hops.size(), 1u) << c.path;
        EXPECT_EQ(response->hops[0].warnings, std::vector<std::string>{c.warning}) << c.path;
    }
    // Past the limit the request fails, and the last hop says why.
    auto endless = send_traced(*client, base() + "/redirect/12");
    ASSERT_FALSE(endless);
    ASSERT_EQ(endless.error().hops.size(), 10u);
    EXPECT_EQ(endless.error().hops.back().warnings,
              std::vector<std::string>{"redirect not followed: following it would pass the limit of 9 redirects"});
    // Redirects off: the answer is the redirect, with nothing to warn of.
    auto off = client_with({30s, false});
    auto kept = send_traced(*off, base() + "/redirect-to?location=ftp://elsewhere.test/");
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->hops[0].warnings.empty());
}

TEST_F(PlainHttp, RequestHeadersAreOnlyTheClientsOwn) {
    auto client = client_with({30s, true});
    auto response = send(*client, base() + "/echo");
    ASSERT_TRUE(response) << response.error().message();
    auto echo = echo_of(*response);
    EXPECT_EQ(received_header(echo, "accept"), "*/*");
    EXPECT_FALSE(received_header(echo, "user-agent"));
    EXPECT_FALSE(received_header(echo, "accept-encoding"));
    EXPECT_FALSE(received_header(echo, "content-type"));
    EXPECT_FALSE(received_header(echo, "content-length"));
    EXPECT_EQ(echo["method"], "GET");
}

TEST_F(PlainHttp, BodiesWhateverTheMethodAndNoContentTypeOrExpect) {
    struct Case {
        HttpMethod method;
        std::optional<std::string> body;
        const char* expected_method;
        std::string expected_body;
    };
    const std::string big(3000, 'x');
    const Case cases[] = {
        {HttpMethod::post, std::nullopt, "POST", ""},
        {HttpMethod::post, "a=1&b=2", "POST", "a=1&b=2"},
        {HttpMethod::post, big, "POST", big},
        {HttpMethod::get, "payload", "GET", "payload"},
    };
    auto client = client_with({30s, true});
    for (const auto& c : cases) {
        auto response = send(*client, base() + "/echo", c.method, c.body);
        ASSERT_TRUE(response) << response.error().message();
        auto echo = echo_of(*response);
        EXPECT_EQ(echo["method"], c.expected_method);
        EXPECT_EQ(echo["body"], c.expected_body);
        EXPECT_EQ(received_header(echo, "content-length"), std::to_string(c.expected_body.size()));
        EXPECT_FALSE(received_header(echo, "content-type"));
        EXPECT_FALSE(received_header(echo, "expect"));
    }
}

TEST_F(PlainHttp, NineRedirectsAreFollowedAndTheTenthFails) {
    auto client = client_with({30s, true});
    auto nine = send(*client, base() + "/redirect/9");
    ASSERT_TRUE(nine) << nine.error().message();
    EXPECT_EQ(nine->status_code, 200);
    EXPECT_EQ(nine->body, "done");
    EXPECT_EQ(nine->url, base() + "/redirect/0");

    auto ten = send(*client, base() + "/redirect/10");
    ASSERT_FALSE(ten);
    EXPECT_EQ(ten.error().message(),
              "error following redirect for url (" + base() + "/redirect/1): too many redirects");
}

TEST_F(PlainHttp, RedirectNotFollowedIsTheAnswer) {
    auto client = client_with({30s, false});
    auto response = send(*client, base() + "/redirect/3");
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->status_code, 302);
    EXPECT_EQ(response->url, base() + "/redirect/3");
    EXPECT_EQ(response->header("location"), std::optional<std::string_view>("/redirect/2"));
}

TEST_F(PlainHttp, RedirectsChangeMethodAndBodyAsBrowsersDo) {
    struct Case {
        int status;
        const char* method;
        const char* body;
    };
    const Case cases[] = {
        {301, "GET", ""}, {302, "GET", ""}, {303, "GET", ""}, {307, "POST", "data"}, {308, "POST", "data"},
    };
    auto client = client_with({30s, true});
    for (const auto& c : cases) {
        auto response = send(*client, base() + "/redirect-to?location=%2Fecho&status=" + std::to_string(c.status),
                             HttpMethod::post, "data");
        ASSERT_TRUE(response) << response.error().message();
        auto echo = echo_of(*response);
        EXPECT_EQ(echo["method"], c.method) << c.status;
        EXPECT_EQ(echo["body"], c.body) << c.status;
        EXPECT_EQ(response->url, base() + "/echo");
    }
}

TEST_F(PlainHttp, LocationOutsideHttpEndsTheChain) {
    auto client = client_with({30s, true});
    auto response = send(*client, base() + "/redirect-to?location=ftp%3A%2F%2F127.0.0.1%2Ffile");
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->status_code, 302);
    EXPECT_EQ(response->header("location"), std::optional<std::string_view>("ftp://127.0.0.1/file"));
}

TEST_F(PlainHttp, CredentialsGoAsBasicAuthToTheFirstOriginOnly) {
    auto client = client_with({30s, true});
    const std::string with_credentials = "http://us%65r:p%40ss@127.0.0.1:" + std::to_string(server_->port());

    auto direct = send(*client, with_credentials + "/echo");
    ASSERT_TRUE(direct) << direct.error().message();
    EXPECT_EQ(received_header(echo_of(*direct), "authorization"), "Basic dXNlcjpwQHNz");  // user:p@ss
    EXPECT_EQ(echo_of(*direct)["path"], "/echo");
    EXPECT_EQ(direct->url, base() + "/echo");

    auto same_origin = send(*client, with_credentials + "/redirect-to?location=%2Fecho");
    ASSERT_TRUE(same_origin) << same_origin.error().message();
    EXPECT_EQ(received_header(echo_of(*same_origin), "authorization"), "Basic dXNlcjpwQHNz");

    // Another port is another origin, and the way back does not restore them.
    const std::string away = other_base() + "/redirect-to?location=" + base() + "/echo";
    auto cross_origin = send(*client, with_credentials + "/redirect-to?location=" + away);
    ASSERT_TRUE(cross_origin) << cross_origin.error().message();
    EXPECT_FALSE(received_header(echo_of(*cross_origin), "authorization"));
}

TEST_F(PlainHttp, TimeLimitTexts) {
    auto one_second = client_with({1s, true});
    auto head_late = send(*one_second, base() + "/delay?seconds=4");
    ASSERT_FALSE(head_late);
    EXPECT_EQ(head_late.error().message(),
              "error sending request for url (" + base() + "/delay?seconds=4): operation timed out");

    auto body_late = send(*one_second, base() + "/slow-body?seconds=4");
    ASSERT_FALSE(body_late);
    EXPECT_EQ(body_late.error().message(),
              "request or response body error for url (" + base() + "/slow-body?seconds=4): operation timed out");

    // The limit covers the whole chain of redirects.
    auto chain = send(*one_second, base() + "/redirect-to?location=%2Fdelay%3Fseconds%3D4");
    ASSERT_FALSE(chain);
    EXPECT_EQ(chain.error().message(),
              "error sending request for url (" + base() + "/delay?seconds=4): operation timed out");
}

// A large body ends now and then inside libcurl's timeout action, which then
// never says that no timer is needed: the loop must not wait out the limit.
TEST_F(PlainHttp, LoopEndsWithTheLastTransferNotAtItsTimeLimit) {
    auto client = client_with({120s, true});
    for (int run = 0; run < 8; ++run) {
        const auto started = std::chrono::steady_clock::now();
        auto response = send(*client, base() + "/large?bytes=100000000");
        ASSERT_TRUE(response) << response.error().message();
        EXPECT_EQ(response->body.size(), 100000000u);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 60s) << "run " << run;
    }
}

TEST_F(PlainHttp, ZeroTimeLimitFailsAtOnceWithoutSending) {
    const std::string log = test::make_temporary_directory() + "/requests.log";
    FixtureProcess logged("http_fixture.py", {"--log", log});
    const std::string url = "http://user:secret@127.0.0.1:" + std::to_string(logged.port()) + "/echo";
    auto client = client_with({0ms, true});
    auto response = send(*client, url);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message(), "error sending request for url (http://user:***@127.0.0.1:" +
                                              std::to_string(logged.port()) + "/echo): operation timed out");
    EXPECT_TRUE(test::read_lines(log).empty());
}

TEST_F(PlainHttp, RefusedConnectionIsASendingError) {
    auto client = client_with({30s, true});
    // Port 1 on loopback has no listener.
    auto response = send(*client, "http://127.0.0.1:1/");
    ASSERT_FALSE(response);
    EXPECT_TRUE(response.error().message().starts_with("error sending request for url (http://127.0.0.1:1/): "))
        << response.error().message();
}

TEST_F(PlainHttp, NoEventLoopFailsTheRequestNotTheProcess) {
    // libcurl's sockets are watched by an io_context; a thread pool has none.
    auto client = client_with({30s, true});
    asio::thread_pool pool(1);
    auto response =
        asio::co_spawn(pool, client->send(HttpRequest{HttpMethod::get, url_of(base() + "/echo"), {}}), asio::use_future)
            .get();
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message(),
              "builder error for url (" + base() + "/echo): not running on an asio::io_context");
}

TEST_F(PlainHttp, OneClientReusesItsConnectionAcrossLoopsAndThreads) {
    auto shared = build_shared_client({}).value();
    auto first = send(*shared, base() + "/echo");
    // A second loop, as the window's next batch runs on a fresh one.
    auto second = send(*shared, base() + "/echo");
    std::expected<HttpResponse, HttpError> third = std::unexpected(HttpError{});
    std::thread([&] { third = send(*shared, base() + "/echo"); }).join();
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(connection_of(*first), connection_of(*second));
    EXPECT_EQ(connection_of(*first), connection_of(*third));

    auto fresh = client_with({30s, true});
    auto own = send(*fresh, base() + "/echo");
    ASSERT_TRUE(own);
    EXPECT_NE(connection_of(*own), connection_of(*first));
}

TEST_F(PlainHttp, LoopDestroyedMidTransferLeavesTheClientUsable) {
    auto shared = build_shared_client({}).value();
    {
        asio::io_context context;
        asio::co_spawn(context, shared->send(HttpRequest{HttpMethod::get, url_of(base() + "/delay?seconds=2"), {}}),
                       asio::detached);
        context.run_for(200ms);
    }
    // The pool is free again: two requests share one connection.
    auto first = send(*shared, base() + "/echo");
    auto second = send(*shared, base() + "/echo");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(connection_of(*first), connection_of(*second));
}

TEST_F(PlainHttp, EachTransferCleansUpItsHandleBeforeHandingThePoolOn) {
    // The share asserts that only the user holding the pool touches it. A
    // transfer's handle points at the pool: cleaned up after the pool was
    // handed on, it would touch a pool another thread may hold by then. A
    // transfer ends whole or dropped with its loop; the next thread takes over.
    auto shared = build_shared_client({}).value();
    std::vector<bool> answered;
    const auto on_a_thread_of_its_own = [&] {
        std::thread([&] { answered.push_back(send(*shared, base() + "/echo").has_value()); }).join();
    };
    on_a_thread_of_its_own();
    std::thread([&] {
        asio::io_context context;
        asio::co_spawn(context, shared->send(HttpRequest{HttpMethod::get, url_of(base() + "/delay?seconds=2"), {}}),
                       asio::detached);
        context.run_for(200ms);
    }).join();
    on_a_thread_of_its_own();
    EXPECT_EQ(answered, (std::vector<bool>{true, true}));
}

TEST_F(PlainHttp, OneClientOnTwoThreadsAtOnce) {
    auto shared = build_shared_client({}).value();
    auto batch = [&](std::vector<std::string>& failures) {
        for (int i = 0; i < 5; ++i) {
            auto response = send(*shared, base() + "/delay?seconds=0.05");
            if (!response) failures.push_back(response.error().message());
        }
    };
    std::vector<std::string> first_failures, second_failures;
    std::thread first(batch, std::ref(first_failures));
    std::thread second(batch, std::ref(second_failures));
    first.join();
    second.join();
    EXPECT_TRUE(first_failures.empty() && second_failures.empty());
}

TEST_F(PlainHttp, ManyRequestsAtOnceOnOneLoop) {
    auto shared = build_shared_client({}).value();
    auto many = [&]() -> asio::awaitable<std::vector<std::expected<HttpResponse, HttpError>>> {
        auto executor = co_await asio::this_coro::executor;
        std::vector<std::future<std::expected<HttpResponse, HttpError>>> futures;
        for (int i = 0; i < 8; ++i) {
            futures.push_back(asio::co_spawn(
                executor, shared->send(HttpRequest{HttpMethod::get, url_of(base() + "/delay?seconds=0.2"), {}}),
                asio::use_future));
        }
        // Wait on the loop, not on the futures, so the transfers can run.
        asio::steady_timer pause(executor);
        std::vector<std::expected<HttpResponse, HttpError>> results;
        for (auto& future : futures) {
            while (future.wait_for(0s) != std::future_status::ready) {
                pause.expires_after(10ms);
                co_await pause.async_wait(asio::use_awaitable);
            }
            results.push_back(future.get());
        }
        co_return results;
    };
    auto results = run_on_loop(many());
    std::set<std::string> connections;
    for (const auto& result : results) {
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(result->body, "late");
        connections.insert(connection_of(*result));
    }
    // All in flight together: HTTP/1.1 needs a connection for each.
    EXPECT_EQ(connections.size(), 8u);
}

class Tls : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const auto& certificates = test::test_certificates();
        server_ = std::make_unique<FixtureProcess>(
            "http_fixture.py",
            std::vector<std::string>{"--tls", certificates.server_certificate, certificates.server_key});
    }
    static void TearDownTestSuite() { server_.reset(); }
    // By name: Schannel matches a certificate's names only, never its addresses.
    static std::string base() { return "https://localhost:" + std::to_string(server_->port()); }

    static std::unique_ptr<FixtureProcess> server_;
};
std::unique_ptr<FixtureProcess> Tls::server_;

TEST_F(Tls, Http2IsNegotiatedByAlpn) {
    if (test::under_wine()) GTEST_SKIP() << test::no_http2_over_tls_under_wine;
    auto client = client_with({30s, true}, trusting(test::test_certificates().ca));
    auto response = send(*client, base() + "/echo", HttpMethod::post, "over h2");
    ASSERT_TRUE(response) << response.error().message();
    auto echo = echo_of(*response);
    EXPECT_EQ(echo["protocol"], "h2");
    EXPECT_EQ(echo["body"], "over h2");
    EXPECT_FALSE(received_header(echo, "content-type"));
    EXPECT_EQ(response->http_version, CURL_HTTP_VERSION_2_0);
    EXPECT_EQ(response->header("x-connection"), std::optional<std::string_view>(echo["connection"].dump()));

    auto again = send(*client, base() + "/status/418");
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(again->status_code, 418);
    EXPECT_EQ(connection_of(*again), connection_of(*response));
}

TEST_F(Tls, TraceHoldsTheSessionAndCertificate) {
    if (test::under_wine()) GTEST_SKIP() << test::no_http2_over_tls_under_wine;
    auto client = client_with({30s, true}, trusting(test::test_certificates().ca));
    auto response = send_traced(*client, base() + "/redirect/1");
    ASSERT_TRUE(response) << response.error().message();
    ASSERT_EQ(response->hops.size(), 2u);
    for (const HopTrace& hop : response->hops) {
        EXPECT_EQ(hop.http_version, "2");
        EXPECT_TRUE(hop.reason.empty());
        ASSERT_TRUE(hop.tls);
        EXPECT_EQ(hop.tls->alpn, "h2");
        EXPECT_TRUE(hop.tls->version.starts_with("TLSv1.")) << hop.tls->version;
        EXPECT_FALSE(hop.tls->cipher.empty());
        ASSERT_TRUE(hop.tls->certificate);
        EXPECT_EQ(hop.tls->certificate->subject, "CN=localhost");
        EXPECT_EQ(hop.tls->certificate->issuer, "CN=sondo test CA");
        EXPECT_EQ(hop.tls->certificate->alt_names,
                  (std::vector<std::string>{"DNS:localhost", "IP:127.0.0.1", "IP:::1"}));
        const auto now = std::chrono::system_clock::now();
        EXPECT_LT(hop.tls->certificate->not_before, now);
        EXPECT_GT(hop.tls->certificate->not_after, now + std::chrono::days(80));
    }
    // The second hop reuses the connection and still sees its session.
    EXPECT_EQ(response->hops[0].new_connection, true);
    EXPECT_EQ(response->hops[1].new_connection, false);
    EXPECT_EQ(response->hops[1].local_port, response->hops[0].local_port);
    // The request as sent over HTTP/2, in libcurl's HTTP/1 rendering.
    ASSERT_TRUE(response->hops[1].request);
    EXPECT_EQ(response->hops[1].request->target, "/redirect/0");
    EXPECT_EQ(response->hops[1].request->headers.front(),
              (std::pair<std::string, std::string>{"Host", "localhost:" + std::to_string(server_->port())}));
    EXPECT_EQ(response->hops[1].timings.tls_us, 0);
}

TEST_F(Tls, LargeBodyAndSlowBodyOverHttp2) {
    if (test::under_wine()) GTEST_SKIP() << test::no_http2_over_tls_under_wine;
    auto client = client_with({30s, true}, trusting(test::test_certificates().ca));
    auto large = send(*client, base() + "/large?bytes=3000000");
    ASSERT_TRUE(large) << large.error().message();
    EXPECT_EQ(large->http_version, CURL_HTTP_VERSION_2_0);
    EXPECT_EQ(large->body, std::string(3000000, 'x'));

    auto one_second = client_with({1s, true}, trusting(test::test_certificates().ca));
    auto slow = send(*one_second, base() + "/slow-body?seconds=3");
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error().message(),
              "request or response body error for url (" + base() + "/slow-body?seconds=3): operation timed out");
}

TEST_F(Tls, UntrustedCertificateFails) {
    auto client = client_with({30s, true}, trusting(test::test_certificates().other_ca));
    auto response = send(*client, base() + "/echo");
    ASSERT_FALSE(response);
    EXPECT_TRUE(response.error().message().starts_with("error sending request for url (" + base() + "/echo): "))
        << response.error().message();
}

TEST_F(Tls, FreshClientFetch) {
    auto response = run_on_loop(fetch_with_fresh_client(
        HttpRequest{HttpMethod::get, url_of(base() + "/redirect/2"), {}}, 5s, trusting(test::test_certificates().ca)));
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->body, "done");
}

}  // namespace
}  // namespace sondo
