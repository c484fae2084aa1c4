/*
 * Writes the raw octets of an IP address as text, telling IPv4 from IPv6 by length alone.
 */
#include "http_client/certificate_names.hpp"

#include <algorithm>

#include <asio/ip/address_v4.hpp>
#include <asio/ip/address_v6.hpp>

namespace sondo {

std::optional<std::string> ip_alt_name(std::span<const unsigned char> octets) {
    if (octets.size() == 4) {
        asio::ip::address_v4::bytes_type v4;
        // Copies as many bytes as `octets` holds, so the size check must come first: `v4` has room
        // for four.
        std::ranges::copy(octets, v4.begin());
        return "IP:" + asio::ip::make_address_v4(v4).to_string();
    }
    if (octets.size() == 16) {
        asio::ip::address_v6::bytes_type v6;
        std::ranges::copy(octets, v6.begin());
        return "IP:" + asio::ip::make_address_v6(v6).to_string();
    }
    return std::nullopt;
}

}  // namespace sondo
