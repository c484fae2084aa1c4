#pragma once

#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "network_utils/dns_resolver.hpp"

namespace sondo {

// The addresses public DNS gives for the host of a parsed URL: the literal
// itself (brackets removed), or every A address then every AAAA address in
// answer order, or the single line "Resolution failed". Never fails.
// Asks the configuration's name servers; 5 s per query, 2 rounds.
asio::awaitable<std::vector<std::string>> resolve_server_addresses(std::string host, DnsConfig config);

}  // namespace sondo
