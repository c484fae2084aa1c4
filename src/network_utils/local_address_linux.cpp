#include "network_utils/local_address.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "network_utils/route_table_linux.hpp"

namespace sondo {
namespace {

std::optional<std::string> read_route_table() {
    std::ifstream file("/proc/net/route");
    if (!file) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// An address label such as "eth0:1" belongs to the interface "eth0".
std::uint32_t interface_index(const char* name) {
    std::string interface(name);
    interface = interface.substr(0, interface.find(':'));
    return if_nametoindex(interface.c_str());
}

// The adapters in getifaddrs order (the order in which each interface first
// appears), each with its IPv4 and IPv6 addresses.
std::optional<std::vector<AdapterAddresses>> read_adapters() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return std::nullopt;
    }
    std::vector<AdapterAddresses> adapters;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        const std::uint32_t index = interface_index(entry->ifa_name);
        if (index == 0) {
            continue;
        }
        auto adapter = std::ranges::find(adapters, index, &AdapterAddresses::interface_index);
        if (adapter == adapters.end()) {
            adapters.push_back({index, {}});
            adapter = adapters.end() - 1;
        }
        const sockaddr* address = entry->ifa_addr;
        if (address == nullptr) {
            continue;
        }
        if (address->sa_family == AF_INET) {
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
            adapter->unicast.emplace_back(asio::ip::address_v4(ntohl(v4->sin_addr.s_addr)));
        } else if (address->sa_family == AF_INET6) {
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
            asio::ip::address_v6::bytes_type bytes;
            std::copy(std::begin(v6->sin6_addr.s6_addr), std::end(v6->sin6_addr.s6_addr), bytes.begin());
            adapter->unicast.emplace_back(asio::ip::address_v6(bytes));
        }
    }
    freeifaddrs(list);
    return adapters;
}

}  // namespace

std::optional<asio::ip::address_v4> find_local_address() {
    const auto table = read_route_table();
    if (!table) {
        return std::nullopt;
    }
    std::vector<std::uint32_t> route_interfaces;
    for (const auto& name : parse_default_route_interfaces(*table)) {
        if (const auto index = if_nametoindex(name.c_str()); index != 0) {
            route_interfaces.push_back(index);
        }
    }
    if (route_interfaces.empty()) {
        return std::nullopt;
    }
    const auto adapters = read_adapters();
    if (!adapters) {
        return std::nullopt;
    }
    return choose_local_address(route_interfaces, *adapters);
}

}  // namespace sondo
