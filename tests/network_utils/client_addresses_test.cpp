// The functions as inspect calls them, with the settings it hands in.

#include "network_utils/client_addresses.hpp"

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

TEST(ClientAddresses, WithoutEchoServicesThereIsNoPublicLine) {
    // netjail's default route leaves through uplink0, 192.0.2.77.
    EXPECT_EQ(run_on_loop(discover_client_addresses({}, {})), (Lines{"Local: 192.0.2.77", host_name_line()}));
}

TEST(ClientAddresses, AllThreeLinesInOrderAndServerAddressesFromTheGivenServers) {
    FixtureProcess echo("echo_server.py", {"--routes", R"({"/": {"status": 404, "body": "not here"},
                                                             "/plain": {"body": "203.0.113.7\n"}})"});
    FixtureProcess dns("dns_stub.py", {"--zone-json", R"({"example.test": {"A": ["192.0.2.80"],
                                                                           "AAAA": ["2001:db8::80"]}})"});
    const std::string base = "http://127.0.0.1:" + std::to_string(echo.port());
    const std::vector<std::string> echo_urls{base + "/", base + "/plain"};
    const DnsConfig config{.servers = {NameServer{asio::ip::make_address("127.0.0.1"), dns.port()}}};

    EXPECT_EQ(run_on_loop(discover_client_addresses(echo_urls, {})),
              (Lines{"Local: 192.0.2.77", "Public: 203.0.113.7", host_name_line()}));
    EXPECT_EQ(server_address_lines(run_on_loop(resolve_server_addresses("example.test", config))),
              (Lines{"192.0.2.80", "2001:db8::80"}));
}

}  // namespace
}  // namespace sondo
