/*
 * Checks how the two setting texts, for name servers and for echo services, turn into lists. A
 * single entry goes through parse_name_server, which gives a server or an error text. Whole lists
 * go through read_network_settings, which takes the DNS text first and the echo text second and
 * records an unreadable entry in problems instead of failing. A null text and an empty one are
 * different inputs: null selects the built-in defaults, empty selects nothing.
 */
#include "network_utils/network_settings.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sondo {
namespace {

NameServer server(const char* address, std::uint16_t port = 53) { return {asio::ip::make_address(address), port}; }

TEST(ParseNameServer, TheFourForms) {
    const struct {
        const char* entry;
        NameServer expected;
    } cases[] = {
        {"192.0.2.53", server("192.0.2.53")},
        {"127.0.0.1:5353", server("127.0.0.1", 5353)},
        {"2001:db8::53", server("2001:db8::53")},
        {"::1", server("::1")},
        {"[2001:db8::53]:5353", server("2001:db8::53", 5353)},
        {"[::1]", server("::1")},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_name_server(c.entry);
        // The streamed message is evaluated only when the check fails, so error() is not called on
        // a parsed value.
        ASSERT_TRUE(parsed) << c.entry << ": " << parsed.error();
        EXPECT_EQ(*parsed, c.expected) << c.entry;
    }
}

TEST(ParseNameServer, RejectsWhatIsNoServer) {
    for (const char* entry : {"", "dns.google", "192.0.2.53:", "192.0.2.53:0", "192.0.2.53:65536", "192.0.2.53:+53",
                              "192.0.2.53:5x", "[192.0.2.53]:53", "[2001:db8::53", "[2001:db8::53]53",
                              "[2001:db8::53]:", "2001:db8::53:99999:x", "fe80::1%eth0", "1.2.3"}) {
        EXPECT_FALSE(parse_name_server(entry)) << entry;
    }
}

TEST(ReadNetworkSettings, UnsetMeansTheDefaults) {
    const auto settings = read_network_settings(nullptr, nullptr);
    EXPECT_EQ(settings.dns_servers,
              (std::vector<NameServer>{server("8.8.8.8"), server("8.8.4.4"), server("2001:4860:4860::8888"),
                                       server("2001:4860:4860::8844")}));
    // Has to stop the test on a wrong count, because index 2 is read below.
    ASSERT_EQ(settings.echo_urls.size(), 3u);
    for (const auto& url : settings.echo_urls) {
        EXPECT_TRUE(url.starts_with("https://")) << url;
    }
    EXPECT_TRUE(settings.echo_urls[2].ends_with("/plain"));
    EXPECT_TRUE(settings.problems.empty());
}

TEST(ReadNetworkSettings, EmptyMeansNone) {
    // The lone comma leaves two blank pieces, which count as no entries and not as problems.
    const auto settings = read_network_settings("", " , ");
    EXPECT_TRUE(settings.dns_servers.empty());
    EXPECT_TRUE(settings.echo_urls.empty());
    EXPECT_TRUE(settings.problems.empty());
}

TEST(ReadNetworkSettings, ListsKeepTheirOrderAndDropUnreadableEntries) {
    // The DNS text splits into five pieces: two servers, bogus, and two empty ones at the end.
    // Blanks are trimmed, bogus costs one problem, and the empty pieces vanish without one.
    const auto settings = read_network_settings(" 127.0.0.1:5300, bogus ,[::1]:5301,,",
                                                "http://127.0.0.1:8001/ , http://127.0.0.1:8002/plain");
    EXPECT_EQ(settings.dns_servers, (std::vector<NameServer>{server("127.0.0.1", 5300), server("::1", 5301)}));
    EXPECT_EQ(settings.echo_urls, (std::vector<std::string>{"http://127.0.0.1:8001/", "http://127.0.0.1:8002/plain"}));
    ASSERT_EQ(settings.problems.size(), 1u);
    EXPECT_NE(settings.problems[0].find("SONDO_DNS_SERVERS"), std::string::npos);
    EXPECT_NE(settings.problems[0].find("bogus"), std::string::npos);
}

}  // namespace
}  // namespace sondo
