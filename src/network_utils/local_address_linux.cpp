#include "network_utils/local_address.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>

#include "io/log_channel.hpp"
#include "network_utils/netlink_dump_linux.hpp"
#include "network_utils/route_change_watch_linux.hpp"

namespace sondo {
namespace {

// Both tables come from one routing socket: the kernel's own records, without
// the text of /proc/net/route or the link and IPv6 records getifaddrs reads too.

std::uint32_t read_u32(const rtattr& attribute) {
    std::uint32_t value = 0;
    if (RTA_PAYLOAD(&attribute) >= sizeof value) std::memcpy(&value, RTA_DATA(&attribute), sizeof value);
    return value;
}

// The outgoing interface of a route: its own, or its first next hop's.
std::uint32_t route_interface(const rtattr* oif, const rtattr* multipath) {
    if (oif != nullptr) return read_u32(*oif);
    if (multipath != nullptr && RTA_PAYLOAD(multipath) >= sizeof(rtnexthop)) {
        return static_cast<std::uint32_t>(static_cast<const rtnexthop*>(RTA_DATA(multipath))->rtnh_ifindex);
    }
    return 0;
}

// Interfaces of the IPv4 routes to 0.0.0.0 in the main table, in table order:
// the routes /proc/net/route lists (broadcast and multicast routes left out;
// the prefix length not looked at).
std::optional<std::vector<std::uint32_t>> read_default_route_interfaces(NetlinkRouteSocket& socket) {
    std::vector<std::uint32_t> interfaces;
    const bool read = socket.dump(RTM_GETROUTE, AF_INET, [&](const nlmsghdr& message) {
        if (message.nlmsg_type != RTM_NEWROUTE || message.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return;
        const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(&message));
        if (route->rtm_family != AF_INET || route->rtm_type == RTN_BROADCAST || route->rtm_type == RTN_MULTICAST) {
            return;
        }
        std::uint32_t table = route->rtm_table;
        std::uint32_t destination = 0;
        const rtattr* oif = nullptr;
        const rtattr* multipath = nullptr;
        int length = static_cast<int>(RTM_PAYLOAD(&message));
        for (const rtattr* attribute = RTM_RTA(route); RTA_OK(attribute, length);
             attribute = RTA_NEXT(attribute, length)) {
            switch (attribute->rta_type) {
                case RTA_TABLE: table = read_u32(*attribute); break;
                case RTA_DST: destination = read_u32(*attribute); break;
                case RTA_OIF: oif = attribute; break;
                case RTA_MULTIPATH: multipath = attribute; break;
                default: break;
            }
        }
        if (table != RT_TABLE_MAIN || destination != 0) return;
        if (const auto index = route_interface(oif, multipath); index != 0) interfaces.push_back(index);
    });
    if (!read) return std::nullopt;
    return interfaces;
}

// The adapters with their IPv4 addresses, in the order the kernel lists them
// (the order of its interface list, as getifaddrs has it).
std::optional<std::vector<AdapterAddresses>> read_adapters(NetlinkRouteSocket& socket) {
    std::vector<AdapterAddresses> adapters;
    const bool read = socket.dump(RTM_GETADDR, AF_INET, [&](const nlmsghdr& message) {
        if (message.nlmsg_type != RTM_NEWADDR || message.nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) return;
        const auto* record = static_cast<const ifaddrmsg*>(NLMSG_DATA(&message));
        if (record->ifa_family != AF_INET || record->ifa_index == 0) return;
        // The interface's own address is IFA_LOCAL; IFA_ADDRESS is the peer's
        // on a point-to-point link and the same otherwise.
        const rtattr* local = nullptr;
        const rtattr* address = nullptr;
        int length = static_cast<int>(IFA_PAYLOAD(&message));
        for (const rtattr* attribute = IFA_RTA(record); RTA_OK(attribute, length);
             attribute = RTA_NEXT(attribute, length)) {
            if (attribute->rta_type == IFA_LOCAL) local = attribute;
            if (attribute->rta_type == IFA_ADDRESS) address = attribute;
        }
        const rtattr* own = local != nullptr ? local : address;
        if (own == nullptr || RTA_PAYLOAD(own) < sizeof(in_addr)) return;
        auto adapter = std::ranges::find(adapters, record->ifa_index, &AdapterAddresses::interface_index);
        if (adapter == adapters.end()) {
            adapters.push_back({record->ifa_index, {}});
            adapter = adapters.end() - 1;
        }
        adapter->unicast.emplace_back(asio::ip::address_v4(ntohl(read_u32(*own))));
    });
    if (!read) return std::nullopt;
    return adapters;
}

}  // namespace

namespace {

spdlog::logger& local_address_log() {
    static spdlog::logger& channel = open_log_channel("address");
    return channel;
}

std::string describe(const std::optional<asio::ip::address_v4>& address) {
    return address ? address->to_string() : std::string("none (no IPv4 default route)");
}

std::optional<std::optional<asio::ip::address_v4>> read_local_address() {
    auto& socket = NetlinkRouteSocket::for_this_thread();
    const auto route_interfaces = read_default_route_interfaces(socket);
    if (!route_interfaces) return std::nullopt;
    if (route_interfaces->empty()) return std::optional<asio::ip::address_v4>{};
    const auto adapters = read_adapters(socket);
    if (!adapters) return std::nullopt;
    return choose_local_address(*route_interfaces, *adapters);
}

// The last answer of this thread, kept only while the kernel reports no
// route, address or link change: every lookup still sees the tables as they
// are when it is made, without two dumps each time.
struct LocalAddressCache {
    RouteChangeWatch watch;
    std::optional<std::optional<asio::ip::address_v4>> answer;
};

}  // namespace

std::optional<asio::ip::address_v4> find_local_address() {
    thread_local LocalAddressCache cache;
    if (cache.watch.changed() || !cache.answer) {
        const bool refresh = cache.answer.has_value();
        // A failed read is not kept: the next lookup tries again.
        cache.answer = read_local_address();
        if (!cache.answer) {
            local_address_log().warn("the route table or the adapter list could not be read");
            return std::nullopt;
        }
        local_address_log().debug(
            "{}: {}", refresh ? "route, address or link change: local address read again" : "local address read",
            describe(*cache.answer));
    }
    return *cache.answer;
}

}  // namespace sondo
