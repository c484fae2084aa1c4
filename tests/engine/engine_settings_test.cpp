// The engine's settings as the program's entry reads them, from a table of
// variables instead of the process environment.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/engine_settings.hpp"
#include "variable_table.hpp"

namespace sondo {
namespace {

TEST(EngineSettings, EveryVariableReachesItsSetting) {
    const EngineSettings settings = read_engine_settings(test::variable_table({
        {"SONDO_DNS_SERVERS", "127.0.0.1:5300, [::1]:5301"},
        {"SONDO_ECHO_URLS", "http://127.0.0.1:8080/ip"},
        {"SSL_CERT_FILE", "/tmp/roots.pem"},
        {"HTTPS_PROXY", "http://127.0.0.1:3128"},
        {"no_proxy", "localhost"},
    }));
    EXPECT_EQ(settings.network.dns_servers, (std::vector<NameServer>{{asio::ip::make_address("127.0.0.1"), 5300},
                                                                     {asio::ip::make_address("::1"), 5301}}));
    EXPECT_EQ(settings.network.echo_urls, std::vector<std::string>{"http://127.0.0.1:8080/ip"});
    EXPECT_EQ(settings.connection.trusted_roots_file, "/tmp/roots.pem");
    EXPECT_EQ(settings.connection.proxies.proxy_for("https").url, "http://127.0.0.1:3128");
    EXPECT_EQ(settings.connection.proxies.proxy_for("http").url, "");
    EXPECT_EQ(settings.connection.proxies.no_proxy, "localhost");
    EXPECT_TRUE(settings.problems().empty());
}

TEST(EngineSettings, NothingSetMeansThePublicDefaultsAndTheSystemStore) {
    const EngineSettings settings = read_engine_settings(test::variable_table({}));
    EXPECT_EQ(settings.network.dns_servers, default_name_servers());
    EXPECT_EQ(settings.network.echo_urls, default_echo_urls());
    EXPECT_TRUE(settings.connection.trusted_roots_file.empty());
    EXPECT_TRUE(settings.connection.proxies.proxy_for("http").url.empty());
    EXPECT_TRUE(settings.connection.proxies.proxy_for("https").url.empty());
}

TEST(EngineSettings, ProblemsNameServersFirstThenProxiesMasked) {
    const EngineSettings settings = read_engine_settings(test::variable_table({
        {"HTTP_PROXY", "gopher://user:s3cret@host:70"},
        {"SONDO_DNS_SERVERS", "bogus"},
    }));
    ASSERT_EQ(settings.problems().size(), 2u);
    EXPECT_EQ(settings.problems()[0], "SONDO_DNS_SERVERS: \"bogus\" is not IPv4, IPv4:port, IPv6 or [IPv6]:port");
    EXPECT_EQ(settings.problems()[1],
              "HTTP_PROXY is not a usable proxy (unsupported proxy scheme \"gopher\"): gopher://user:***@host:70");
}

}  // namespace
}  // namespace sondo
