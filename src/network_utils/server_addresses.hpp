#pragma once

#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "network_utils/dns_resolver.hpp"

namespace sondo {

// The addresses public DNS gives for the host of a parsed URL: the literal
// itself (brackets removed), or every A address then every AAAA address in
// answer order, or the single line "Resolution failed". Never fails.
// Name servers from SONDO_DNS_SERVERS; 5 s per query, 2 rounds.
asio::awaitable<std::vector<std::string>> resolve_server_addresses(std::string host);

// The same with the resolver's configuration given.
asio::awaitable<std::vector<std::string>> resolve_server_addresses(std::string host, DnsConfig config);

}  // namespace sondo
