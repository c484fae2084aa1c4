#pragma once

#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "http_client/connection_settings.hpp"

namespace sondo {

// Up to three lines about the machine making the request, in this order and
// each only when its source delivered: "Local: " + the default-route
// adapter's IPv4 address, "Public: " + the address an echo service saw,
// "Hostname: " + the host name. The echo services are asked in order over
// connections made with `connection`; none when the list is empty. Never
// fails; nothing is cached.
asio::awaitable<std::vector<std::string>> discover_client_addresses(std::vector<std::string> echo_urls,
                                                                    ConnectionSettings connection);

}  // namespace sondo
