#pragma once

#include <string>
#include <vector>

#include <asio/awaitable.hpp>

namespace sondo {

// Up to three lines about the machine making the request, in this order and
// each only when its source delivered: "Local: " + the default-route
// adapter's IPv4 address, "Public: " + the address an echo service saw,
// "Hostname: " + the host name. Never fails; nothing is cached.
asio::awaitable<std::vector<std::string>> discover_client_addresses();

}  // namespace sondo
