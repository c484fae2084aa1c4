#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <asio/ip/address.hpp>

namespace sondo {

struct NameServer {
    asio::ip::address address;
    std::uint16_t port = 53;

    bool operator==(const NameServer&) const = default;
};

// Where the network information goes: the name servers of the server-address
// lookup and the echo services of the public-address lookup.
struct NetworkSettings {
    std::vector<NameServer> dns_servers;
    std::vector<std::string> echo_urls;
    // One message per entry that was dropped because it could not be read.
    std::vector<std::string> problems;
};

// Google Public DNS, IPv4 first.
std::vector<NameServer> default_name_servers();

// Three public echo services that answer with the caller's address as text.
std::vector<std::string> default_echo_urls();

// One entry of SONDO_DNS_SERVERS: "IPv4", "IPv4:port", "IPv6" or "[IPv6]:port".
std::expected<NameServer, std::string> parse_name_server(std::string_view entry);

// Builds the settings from the two variables' values; nullptr means unset and
// selects the defaults. A set but empty value means none at all.
NetworkSettings read_network_settings(const char* dns_servers, const char* echo_urls);

}  // namespace sondo
