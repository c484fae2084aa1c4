// The user's proxy settings of the Internet Options, read into the same
// settings the environment gives.

#include <gtest/gtest.h>

#include "http_client/system_proxy.hpp"

namespace sondo {
namespace {

TEST(SystemProxy, ServersPerScheme) {
    const struct {
        const char* proxy;
        const char* http;
        const char* https;
    } cases[] = {
        {"", "", ""},
        {"proxy:8080", "proxy:8080", "proxy:8080"},
        {"http=h:1;https=s:2", "h:1", "s:2"},
        {"HTTP=h:1 https=s:2", "h:1", "s:2"},
        {"https=s:2", "", "s:2"},
        {"http=h:1;any:3", "h:1", "any:3"},
        {"any:3;http=h:1", "h:1", "any:3"},
        {"socks=k:1080", "socks4://k:1080", "socks4://k:1080"},
        {"socks=socks5://k:1080;https=s:2", "socks5://k:1080", "s:2"},
        {"ftp=f:21;http=", "", ""},
        {";;  proxy:8080 ;", "proxy:8080", "proxy:8080"},
    };
    for (const auto& c : cases) {
        const ProxySettings settings = proxy_settings_from_system({c.proxy, ""});
        EXPECT_EQ(settings.proxy_for("http").url, c.http) << c.proxy;
        EXPECT_EQ(settings.proxy_for("https").url, c.https) << c.proxy;
        if (*c.http != '\0') {
            EXPECT_EQ(settings.http.variable, "Internet Settings");
        }
    }
}

TEST(SystemProxy, BypassListInLibcurlsTerms) {
    const struct {
        const char* bypass;
        const char* no_proxy;
    } cases[] = {
        {"", ""},
        {"<local>", ""},
        {"*", "*"},
        {"intranet;*.example.com", "intranet,.example.com"},
        {"10.*;192.168.*;172.16.1.*", "10.0.0.0/8,192.168.0.0/16,172.16.1.0/24"},
        {"192.168.*.*", "192.168.0.0/16"},
        {"*.*.example.com;10.*.1.*;300.*;www.*.com;<local>", ""},
        {"a.example; b.example", "a.example,b.example"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(proxy_settings_from_system({"proxy:8080", c.bypass}).no_proxy, c.no_proxy) << c.bypass;
}

TEST(SystemProxy, UnusableServerIsNamedWithItsPasswordMasked) {
    const ProxySettings settings = proxy_settings_from_system({"http=ftp://user:secret@h:1", ""});
    const auto problems = settings.problems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0],
              "Internet Settings is not a usable proxy (unsupported proxy scheme \"ftp\"): "
              "ftp://user:***@h:1");
}

}  // namespace
}  // namespace sondo
