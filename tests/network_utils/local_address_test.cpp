#include "network_utils/local_address.hpp"

#ifdef __linux__
#include <sched.h>
#endif

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace sondo {
namespace {

asio::ip::address ip(const char* text) { return asio::ip::make_address(text); }

TEST(ChooseLocalAddress, FirstIpv4OfTheFirstAdapterWithADefaultRoute) {
    const std::vector<AdapterAddresses> adapters{
        {1, {ip("127.0.0.1"), ip("::1")}},
        {7, {ip("fe80::7"), ip("10.8.0.2")}},  // a VPN, listed before the LAN
        {3, {ip("192.168.1.20"), ip("192.168.1.21")}},
        {4, {ip("fd00::4")}},  // IPv6 only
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

// netjail gives the namespace one default route, via uplink0 (192.0.2.77/24).
TEST(FindLocalAddress, AddressOfTheDefaultRouteAdapter) {
    const auto local = find_local_address();
    ASSERT_TRUE(local);
    EXPECT_EQ(local->to_string(), "192.0.2.77");
}

// Each thread keeps its routing socket open between lookups: later lookups,
// on the same thread and on another, must read whole, current replies.
TEST(FindLocalAddress, RepeatedLookupsOnTwoThreadsAgree) {
    for (int i = 0; i < 50; ++i) {
        const auto local = find_local_address();
        ASSERT_TRUE(local) << "lookup " << i;
        EXPECT_EQ(local->to_string(), "192.0.2.77") << "lookup " << i;
    }
    std::optional<asio::ip::address_v4> other;
    std::thread([&] {
        find_local_address();
        other = find_local_address();
    }).join();
    ASSERT_TRUE(other);
    EXPECT_EQ(other->to_string(), "192.0.2.77");
}

#ifdef __linux__
// The answer is kept between lookups until the kernel reports a change: a
// route or address change made between two lookups must show in the second.
// The thread moves into a network namespace of its own, so the changes touch
// no other test; commands started from it run there too.
TEST(FindLocalAddress, ChangesBetweenTwoLookupsAreSeen) {
    std::vector<std::string> seen;
    std::string failure;
    std::thread([&] {
        if (unshare(CLONE_NEWNET) != 0) {
            failure = "cannot make a network namespace (needs root, as inside netjail)";
            return;
        }
        const auto run = [&](const char* command) {
            if (failure.empty() && std::system(command) != 0) failure = std::string("failed: ") + command;
        };
        const auto look = [&] {
            const auto local = find_local_address();
            seen.push_back(local ? local->to_string() : "none");
        };
        look();
        run("ip link add probe0 type veth peer name probe1 && ip addr add 10.1.0.5/24 dev probe0 && "
            "ip addr add 10.2.0.5/24 dev probe1 && ip link set probe0 up && ip link set probe1 up");
        look();
        run("ip route add default via 10.1.0.1 dev probe0");
        look();
        look();
        run("ip route replace default dev probe1");
        look();
        run("ip addr add 10.3.0.4/24 dev probe1 && ip addr del 10.2.0.5/24 dev probe1");
        look();
        run("ip route del default");
        look();
    }).join();
    ASSERT_EQ(failure, "");
    EXPECT_EQ(seen, (std::vector<std::string>{"none", "none", "10.1.0.5", "10.1.0.5", "10.2.0.5", "10.3.0.4", "none"}));
}
#endif

}  // namespace
}  // namespace sondo
