/*
 * Joins the route table's interface indexes with the adapter list: an adapter that no default
 * route names is passed over, and one without an IPv4 address lets the search run on to the next.
 */
#include "network_utils/local_address.hpp"

#include <algorithm>

namespace sondo {

std::optional<asio::ip::address_v4> choose_local_address(std::span<const std::uint32_t> default_route_interfaces,
                                                         std::span<const AdapterAddresses> adapters) {
    for (const auto& adapter : adapters) {
        if (std::ranges::find(default_route_interfaces, adapter.interface_index) == default_route_interfaces.end()) {
            continue;
        }
        for (const auto& address : adapter.unicast) {
            if (address.is_v4()) {
                return address.to_v4();
            }
        }
    }
    return std::nullopt;
}

}  // namespace sondo
