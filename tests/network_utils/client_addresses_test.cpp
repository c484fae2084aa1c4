// The functions as inspect calls them, with their settings from the
// environment. Settings are read once per process, so ctest runs each test
// of this file in a process of its own.

#include "network_utils/client_addresses.hpp"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "fixture_process.hpp"
#include "network_utils/server_addresses.hpp"
#include "run_on_loop.hpp"

namespace sondo {
namespace {

using test::FixtureProcess;
using test::run_on_loop;
using Lines = std::vector<std::string>;

std::string host_name_line() {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return std::string("Hostname: ") + name;
}

// Run with SONDO_ECHO_URLS set and empty.
TEST(ClientAddresses, WithoutEchoServicesThereIsNoPublicLine) {
    ASSERT_STREQ(std::getenv("SONDO_ECHO_URLS"), "");
    // netjail's default route leaves through uplink0, 192.0.2.77.
    EXPECT_EQ(run_on_loop(discover_client_addresses()), (Lines{"Local: 192.0.2.77", host_name_line()}));
}

TEST(ClientAddresses, AllThreeLinesInOrderAndServerAddressesFromTheEnvironment) {
    FixtureProcess echo("echo_server.py", {"--routes", R"({"/": {"status": 404, "body": "not here"},
                                                             "/plain": {"body": "203.0.113.7\n"}})"});
    FixtureProcess dns("dns_stub.py", {"--zone-json", R"({"example.test": {"A": ["192.0.2.80"],
                                                                           "AAAA": ["2001:db8::80"]}})"});
    const std::string base = "http://127.0.0.1:" + std::to_string(echo.port());
    const std::string echo_urls = base + "/," + base + "/plain";
    const std::string dns_servers = "127.0.0.1:" + std::to_string(dns.port());
    ASSERT_EQ(setenv("SONDO_ECHO_URLS", echo_urls.c_str(), 1), 0);
    ASSERT_EQ(setenv("SONDO_DNS_SERVERS", dns_servers.c_str(), 1), 0);

    EXPECT_EQ(run_on_loop(discover_client_addresses()),
              (Lines{"Local: 192.0.2.77", "Public: 203.0.113.7", host_name_line()}));
    EXPECT_EQ(run_on_loop(resolve_server_addresses("example.test")), (Lines{"192.0.2.80", "2001:db8::80"}));
}

}  // namespace
}  // namespace sondo
