// Proxies come from the environment as the program reads it, never from
// libcurl's own lookup.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "fixture_process.hpp"
#include "http_client/http_client.hpp"
#include "http_client/proxy_settings.hpp"
#include "run_on_loop.hpp"

namespace sondo {
namespace {

using test::FixtureProcess;
using test::ScopedEnv;
using namespace std::chrono_literals;

TEST(ProxySettings, EnvironmentRules) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> environment;
        const char* http;
        const char* https;
        const char* no_proxy;
    };
    const Case cases[] = {
        {{}, "", "", ""},
        {{{"HTTP_PROXY", "h:1"}, {"http_proxy", "l:1"}}, "h:1", "", ""},
        {{{"http_proxy", "l:1"}}, "l:1", "", ""},
        {{{"HTTP_PROXY", ""}, {"http_proxy", "l:1"}}, "l:1", "", ""},
        {{{"HTTPS_PROXY", "s:1"}, {"https_proxy", "t:1"}}, "", "s:1", ""},
        {{{"https_proxy", "t:1"}}, "", "t:1", ""},
        {{{"ALL_PROXY", "a:1"}, {"HTTPS_PROXY", "s:1"}}, "a:1", "s:1", ""},
        {{{"all_proxy", "a:1"}}, "a:1", "a:1", ""},
        {{{"REQUEST_METHOD", "GET"}, {"HTTP_PROXY", "h:1"}, {"http_proxy", "l:1"}, {"HTTPS_PROXY", "s:1"}},
         "",
         "s:1",
         ""},
        {{{"REQUEST_METHOD", "GET"}, {"HTTP_PROXY", "h:1"}, {"ALL_PROXY", "a:1"}}, "a:1", "a:1", ""},
        {{{"NO_PROXY", "a,b"}, {"no_proxy", "c"}}, "", "", "a,b"},
        {{{"no_proxy", "c"}}, "", "", "c"},
    };
    for (const auto& c : cases) {
        test::clear_proxy_environment();
        std::vector<std::unique_ptr<ScopedEnv>> set;
        for (const auto& [name, value] : c.environment) set.push_back(std::make_unique<ScopedEnv>(name, value));
        auto settings = ProxySettings::from_environment();
        EXPECT_EQ(settings.proxy_for("http").url, c.http);
        EXPECT_EQ(settings.proxy_for("https").url, c.https);
        EXPECT_EQ(settings.no_proxy, c.no_proxy);
    }
    test::clear_proxy_environment();
}

TEST(ProxySettings, ValuesAreCheckedAndMasked) {
    struct Case {
        const char* value;
        const char* masked;
        const char* problem;
    };
    const Case cases[] = {
        {"http://user:s3cret@127.0.0.1:3128", "http://user:***@127.0.0.1:3128", ""},
        {"user:s3cret@proxy.test:8080/", "user:***@proxy.test:8080/", ""},
        {"socks5h://[::1]:1080", "socks5h://[::1]:1080", ""},
        {"http://user:s3cret@127.0.0.1:99999", "http://user:***@127.0.0.1:99999", "invalid port number"},
        {"http://user:s3cret@[::1:3128", "http://user:***@[::1:3128", "invalid IPv6 address"},
        {"gopher://user:s3cret@host:70", "gopher://user:***@host:70", "unsupported proxy scheme \"gopher\""},
        {"http://user:s3cret@", "http://user:***@", "no proxy host"},
        {"http://u:p@w@host:1", "http://u:***@host:1", ""},
    };
    for (const auto& c : cases) {
        const ProxyEntry entry = read_proxy("HTTP_PROXY", c.value);
        EXPECT_EQ(entry.masked, c.masked) << c.value;
        EXPECT_EQ(entry.problem, c.problem) << c.value;
        EXPECT_EQ(entry.url, c.value);
    }
}

TEST(ProxySettings, MalformedProxyFailsTheRequestWithoutItsPassword) {
    test::clear_proxy_environment();
    ScopedEnv proxy("ALL_PROXY", "http://user:s3cret@127.0.0.1:99999");
    const auto settings = ProxySettings::from_environment();
    ASSERT_EQ(settings.problems().size(), 1u);  // both schemes, one variable
    EXPECT_EQ(settings.problems()[0],
              "ALL_PROXY is not a usable proxy (invalid port number): http://user:***@127.0.0.1:99999");
    auto client = HttpClient::create({30s, true});
    ASSERT_TRUE(client);
    auto response = test::run_on_loop((*client)->send(HttpRequest{HttpMethod::get, *Url::parse("http://127.0.0.1:9/"), {}}));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message(),
              "builder error for url (http://127.0.0.1:9/): unusable proxy in ALL_PROXY: invalid port number");
    test::clear_proxy_environment();
}

class ThroughProxy : public ::testing::Test {
protected:
    void SetUp() override {
        test::clear_proxy_environment();
        const auto& certificates = test::test_certificates();
        log_ = test::make_temporary_directory() + "/proxy.log";
        proxy_ = std::make_unique<FixtureProcess>("proxy_fixture.py", std::vector<std::string>{"--log", log_});
        plain_ = std::make_unique<FixtureProcess>("http_fixture.py");
        tls_ = std::make_unique<FixtureProcess>(
            "http_fixture.py", std::vector<std::string>{"--tls", certificates.server_certificate,
                                                        certificates.server_key});
        proxy_url_ = "http://127.0.0.1:" + std::to_string(proxy_->port());
        plain_url_ = "http://127.0.0.1:" + std::to_string(plain_->port()) + "/echo";
        tls_url_ = "https://127.0.0.1:" + std::to_string(tls_->port()) + "/echo";
    }
    void TearDown() override { test::clear_proxy_environment(); }

    std::expected<HttpResponse, HttpError> get(const std::string& url) {
        auto client = HttpClient::create({30s, true});
        if (!client) throw std::runtime_error(client.error());
        auto parsed = Url::parse(url);
        return test::run_on_loop((*client)->send(HttpRequest{HttpMethod::get, *parsed, {}}));
    }

    std::string log_;
    std::unique_ptr<FixtureProcess> proxy_, plain_, tls_;
    std::string proxy_url_, plain_url_, tls_url_;
};

TEST_F(ThroughProxy, PlainRequestGoesThroughHttpProxy) {
    ScopedEnv proxy("HTTP_PROXY", proxy_url_.c_str());
    auto response = get(plain_url_);
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->header("x-proxied-by"), std::optional<std::string_view>("proxy_fixture"));
    EXPECT_EQ(test::read_lines(log_), std::vector<std::string>{"GET " + plain_url_ + " HTTP/1.1"});
}

TEST_F(ThroughProxy, TlsRequestTunnelsThroughHttpsProxyAndStillSpeaksHttp2) {
    ScopedEnv roots("SSL_CERT_FILE", test::test_certificates().ca.c_str());
    ScopedEnv proxy("https_proxy", proxy_url_.c_str());
    auto response = get(tls_url_);
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_NE(response->body.find("\"protocol\": \"h2\""), std::string::npos) << response->body;
    EXPECT_FALSE(response->header("x-proxied-by"));
    EXPECT_EQ(test::read_lines(log_),
              std::vector<std::string>{"CONNECT 127.0.0.1:" + std::to_string(tls_->port()) + " HTTP/1.1"});
}

TEST_F(ThroughProxy, AllProxyServesBothSchemes) {
    ScopedEnv roots("SSL_CERT_FILE", test::test_certificates().ca.c_str());
    ScopedEnv proxy("ALL_PROXY", proxy_url_.c_str());
    ASSERT_TRUE(get(plain_url_));
    ASSERT_TRUE(get(tls_url_));
    EXPECT_EQ(test::read_lines(log_).size(), 2u);
}

TEST_F(ThroughProxy, DirectWhenNoProxyMatchesOrUnderCgi) {
    {
        ScopedEnv proxy("HTTP_PROXY", proxy_url_.c_str());
        ScopedEnv bypass("NO_PROXY", "127.0.0.1");
        auto response = get(plain_url_);
        ASSERT_TRUE(response) << response.error().message();
        EXPECT_FALSE(response->header("x-proxied-by"));
    }
    {
        // Under CGI neither spelling counts, and libcurl must not pick up the
        // lower-case one on its own.
        ScopedEnv cgi("REQUEST_METHOD", "GET");
        ScopedEnv upper("HTTP_PROXY", proxy_url_.c_str());
        ScopedEnv lower("http_proxy", proxy_url_.c_str());
        auto response = get(plain_url_);
        ASSERT_TRUE(response) << response.error().message();
        EXPECT_FALSE(response->header("x-proxied-by"));
    }
    EXPECT_TRUE(test::read_lines(log_).empty());
}

}  // namespace
}  // namespace sondo
