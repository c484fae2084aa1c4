#include "network_utils/local_address.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network_utils/route_table_linux.hpp"

namespace sondo {
namespace {

asio::ip::address ip(const char* text) { return asio::ip::make_address(text); }

TEST(ChooseLocalAddress, FirstIpv4OfTheFirstAdapterWithADefaultRoute) {
    const std::vector<AdapterAddresses> adapters{
        {1, {ip("127.0.0.1"), ip("::1")}},
        {7, {ip("fe80::7"), ip("10.8.0.2")}},      // a VPN, listed before the LAN
        {3, {ip("192.168.1.20"), ip("192.168.1.21")}},
        {4, {ip("fd00::4")}},                       // IPv6 only
    };
    const struct {
        const char* name;
        std::vector<std::uint32_t> routes;
        std::optional<const char*> expected;
    } cases[] = {
        {"no default route", {}, std::nullopt},
        {"one adapter", {3}, "192.168.1.20"},
        {"adapter order wins over route order", {3, 7}, "10.8.0.2"},
        {"adapter without IPv4 is passed over", {4, 3}, "192.168.1.20"},
        {"only an adapter without IPv4", {4}, std::nullopt},
        {"route to an unknown interface", {42}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto chosen = choose_local_address(c.routes, adapters);
        if (c.expected) {
            ASSERT_TRUE(chosen) << c.name;
            EXPECT_EQ(chosen->to_string(), *c.expected) << c.name;
        } else {
            EXPECT_FALSE(chosen) << c.name;
        }
    }
}

TEST(DefaultRouteInterfaces, ReadsTheDestinationColumnOnly) {
    const std::string table =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
        "tun0\t00000000\t0100080A\t0003\t0\t0\t50\t00000000\t0\t0\t0\n"
        "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "odd\t00000000\t00000000\t0001\t0\t0\t0\tFFFFFFFF\t0\t0\t0\n"  // mask not looked at
        "broken\n"
        "bad\tZZ\n";
    EXPECT_EQ(parse_default_route_interfaces(table), (std::vector<std::string>{"tun0", "eth0", "odd"}));
    EXPECT_TRUE(parse_default_route_interfaces("").empty());
}

// netjail gives the namespace one default route, via uplink0 (192.0.2.77/24).
TEST(FindLocalAddress, AddressOfTheDefaultRouteAdapter) {
    const auto local = find_local_address();
    ASSERT_TRUE(local);
    EXPECT_EQ(local->to_string(), "192.0.2.77");
}

}  // namespace
}  // namespace sondo
