#pragma once

#include <expected>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "network_utils/dns_resolver.hpp"

namespace sondo {

// A lookup that gave no address at all.
struct ResolutionFailed {};

// Never empty when it holds addresses.
using ServerAddresses = std::expected<std::vector<std::string>, ResolutionFailed>;

// The addresses public DNS gives for the host of a parsed URL: the literal
// itself (brackets removed), or every A address then every AAAA address in
// answer order, or ResolutionFailed when there is none.
// Asks the configuration's name servers; 5 s per query, 2 rounds.
asio::awaitable<ServerAddresses> resolve_server_addresses(std::string host, DnsConfig config);

// As the reports write them: the addresses, or the single line "Resolution failed".
std::vector<std::string> server_address_lines(ServerAddresses addresses);

}  // namespace sondo
