// Proxies come from the variables as the program reads them, never from
// libcurl's own lookup of the environment.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "fixture_process.hpp"
#include "http_client/http_client.hpp"
#include "http_client/proxy_settings.hpp"
#include "run_on_loop.hpp"
#include "variable_table.hpp"

namespace sondo {
namespace {

using test::FixtureProcess;
using test::ScopedEnv;
using namespace std::chrono_literals;

TEST(ProxySettings, EnvironmentRules) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> variables;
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
        auto settings = ProxySettings::from_variables(test::variable_table(c.variables));
        EXPECT_EQ(settings.proxy_for("http").url, c.http);
        EXPECT_EQ(settings.proxy_for("https").url, c.https);
        EXPECT_EQ(settings.no_proxy, c.no_proxy);
    }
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
    const auto settings =
        ProxySettings::from_variables(test::variable_table({{"ALL_PROXY", "http://user:s3cret@127.0.0.1:99999"}}));
    ASSERT_EQ(settings.problems().size(), 1u);  // both schemes, one variable
    EXPECT_EQ(settings.problems()[0],
              "ALL_PROXY is not a usable proxy (invalid port number): http://user:***@127.0.0.1:99999");
    auto client = HttpClient::create({30s, true}, ConnectionSettings{.proxies = settings, .trusted_roots_file = {}});
    ASSERT_TRUE(client);
    auto response =
        test::run_on_loop((*client)->send(HttpRequest{HttpMethod::get, *Url::parse("http://127.0.0.1:9/"), {}}));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message(),
              "builder error for url (http://127.0.0.1:9/): unusable proxy in ALL_PROXY: invalid port number");
}

class ThroughProxy : public ::testing::Test {
protected:
    void SetUp() override {
        const auto& certificates = test::test_certificates();
        log_ = test::make_temporary_directory() + "/proxy.log";
        proxy_ = std::make_unique<FixtureProcess>("proxy_fixture.py", std::vector<std::string>{"--log", log_});
        plain_ = std::make_unique<FixtureProcess>("http_fixture.py");
        tls_ = std::make_unique<FixtureProcess>(
            "http_fixture.py",
            std::vector<std::string>{"--tls", certificates.server_certificate, certificates.server_key});
        proxy_url_ = "http://127.0.0.1:" + std::to_string(proxy_->port());
        plain_url_ = "http://127.0.0.1:" + std::to_string(plain_->port()) + "/echo";
        // By name: Schannel matches a certificate's names only, never its addresses.
        tls_url_ = "https://localhost:" + std::to_string(tls_->port()) + "/echo";
    }

    // A request on a client whose proxies the variables give.
    std::expected<HttpResponse, HttpError> get(const std::string& url,
                                               std::vector<std::pair<std::string, std::string>> variables,
                                               bool record_trace = false) {
        const ConnectionSettings connection{
            .proxies = ProxySettings::from_variables(test::variable_table(std::move(variables))),
            .trusted_roots_file = test::test_certificates().ca};
        auto client = HttpClient::create({30s, true}, connection);
        if (!client) throw std::runtime_error(client.error());
        auto parsed = Url::parse(url);
        return test::run_on_loop((*client)->send(HttpRequest{HttpMethod::get, *parsed, {}, record_trace}));
    }

    std::string log_;
    std::unique_ptr<FixtureProcess> proxy_, plain_, tls_;
    std::string proxy_url_, plain_url_, tls_url_;
};

TEST_F(ThroughProxy, PlainRequestGoesThroughHttpProxy) {
    auto response = get(plain_url_, {{"HTTP_PROXY", proxy_url_}});
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->header("x-proxied-by"), std::optional<std::string_view>("proxy_fixture"));
    EXPECT_EQ(test::read_lines(log_), std::vector<std::string>{"GET " + plain_url_ + " HTTP/1.1"});
}

TEST_F(ThroughProxy, TlsRequestTunnelsThroughHttpsProxyAndStillSpeaksHttp2) {
    if (test::under_wine()) GTEST_SKIP() << test::no_http2_over_tls_under_wine;
    auto response = get(tls_url_, {{"https_proxy", proxy_url_}});
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_NE(response->body.find("\"protocol\": \"h2\""), std::string::npos) << response->body;
    EXPECT_FALSE(response->header("x-proxied-by"));
    EXPECT_EQ(test::read_lines(log_),
              std::vector<std::string>{"CONNECT localhost:" + std::to_string(tls_->port()) + " HTTP/1.1"});
}

// The trace shows what went to the proxy: the absolute target of a plain
// request, the CONNECT before a tunnelled one, the proxy's credentials masked.
TEST_F(ThroughProxy, TraceShowsWhatWentToTheProxyWithItsCredentialsMasked) {
    const std::string with_password = "http://puser:ppass@127.0.0.1:" + std::to_string(proxy_->port());
    const std::pair<std::string, std::string> masked{"Proxy-Authorization", "Basic ***"};
    auto plain = get(plain_url_, {{"HTTP_PROXY", with_password}}, true);
    ASSERT_TRUE(plain) << plain.error().message();
    const HopTrace& plain_hop = plain->hops.at(0);
    ASSERT_TRUE(plain_hop.request);
    EXPECT_EQ(plain_hop.request->target, plain_url_);
    EXPECT_NE(std::ranges::find(plain_hop.request->headers, masked), plain_hop.request->headers.end());
    EXPECT_FALSE(plain_hop.tunnel_request);

    auto tls = get(tls_url_, {{"HTTPS_PROXY", with_password}}, true);
    ASSERT_TRUE(tls) << tls.error().message();
    const HopTrace& tls_hop = tls->hops.at(0);
    ASSERT_TRUE(tls_hop.tunnel_request);
    EXPECT_EQ(tls_hop.tunnel_request->target, "localhost:" + std::to_string(tls_->port()));
    EXPECT_NE(std::ranges::find(tls_hop.tunnel_request->headers, masked), tls_hop.tunnel_request->headers.end());
    ASSERT_TRUE(tls_hop.request);
    EXPECT_EQ(tls_hop.request->target, "/echo");
}

TEST_F(ThroughProxy, AllProxyServesBothSchemes) {
    ASSERT_TRUE(get(plain_url_, {{"ALL_PROXY", proxy_url_}}));
    ASSERT_TRUE(get(tls_url_, {{"ALL_PROXY", proxy_url_}}));
    EXPECT_EQ(test::read_lines(log_).size(), 2u);
}

TEST_F(ThroughProxy, DirectWhenNoProxyMatchesOrUnderCgi) {
    auto bypassed = get(plain_url_, {{"HTTP_PROXY", proxy_url_}, {"NO_PROXY", "127.0.0.1"}});
    ASSERT_TRUE(bypassed) << bypassed.error().message();
    EXPECT_FALSE(bypassed->header("x-proxied-by"));
    // Under CGI neither spelling counts.
    auto cgi = get(plain_url_, {{"REQUEST_METHOD", "GET"}, {"HTTP_PROXY", proxy_url_}, {"http_proxy", proxy_url_}});
    ASSERT_TRUE(cgi) << cgi.error().message();
    EXPECT_FALSE(cgi->header("x-proxied-by"));
    EXPECT_TRUE(test::read_lines(log_).empty());
}

// The client uses the proxies it was given and nothing else: libcurl must not
// pick up the process's own variables, either spelling.
TEST_F(ThroughProxy, TheProcessEnvironmentIsNeverConsulted) {
    ScopedEnv upper("HTTP_PROXY", proxy_url_.c_str());
    ScopedEnv lower("http_proxy", proxy_url_.c_str());
    ScopedEnv all("ALL_PROXY", proxy_url_.c_str());
    ScopedEnv roots("SSL_CERT_FILE", test::test_certificates().other_ca.c_str());
    auto plain = get(plain_url_, {});
    ASSERT_TRUE(plain) << plain.error().message();
    EXPECT_FALSE(plain->header("x-proxied-by"));
    auto tls = get(tls_url_, {});
    ASSERT_TRUE(tls) << tls.error().message();
    EXPECT_TRUE(test::read_lines(log_).empty());
}

}  // namespace
}  // namespace sondo
