#pragma once

#include <optional>
#include <string_view>

#include <asio/ip/address.hpp>

namespace sondo {

// Parses dotted-decimal IPv4 or textual IPv6 (no brackets, no zone index).
// Anything else, including surrounding blanks, is not an address.
std::optional<asio::ip::address> parse_ip_address(std::string_view text);

}  // namespace sondo
