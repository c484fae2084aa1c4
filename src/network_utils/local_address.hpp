#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <asio/ip/address.hpp>
#include <asio/ip/address_v4.hpp>

namespace sondo {

// The IPv4 address of the adapter that carries the default route, from the
// operating system's route table and adapter list; nothing when either cannot
// be read or no adapter qualifies. Blocking, but short and local.
std::optional<asio::ip::address_v4> find_local_address();

// One network adapter in the system's adapter order.
struct AdapterAddresses {
    std::uint32_t interface_index = 0;
    std::vector<asio::ip::address> unicast;  // in the system's order
};

// The choice both platforms make: walking the adapters in their order, the
// first IPv4 unicast address of an adapter whose interface carries an IPv4
// default route. The first adapter wins, not the lowest route metric.
std::optional<asio::ip::address_v4> choose_local_address(std::span<const std::uint32_t> default_route_interfaces,
                                                         std::span<const AdapterAddresses> adapters);

}  // namespace sondo
