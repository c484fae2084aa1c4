#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/ip/address.hpp>

#include "network_utils/network_settings.hpp"

namespace sondo {

// How the stub resolver talks to its name servers. One query (A or AAAA)
// ends within timeout × tries whatever the number of servers: c-ares waits
// per server (and doubles the wait in each later round), so each server gets
// an equal share of one round's `timeout`, and a timer ends the query at the
// total.
struct DnsConfig {
    std::vector<NameServer> servers;
    std::chrono::milliseconds timeout{5000};
    int tries = 2;
};

enum class DnsRecordType { a, aaaa };

// A c-ares channel driven by the caller's Asio executor: its sockets are
// watched by the executor's reactor and its time-outs by a timer, so queries
// never block the thread. The operating system's resolver settings, hosts
// file and search domains are never consulted. Move-only; one per lookup.
class DnsResolver {
public:
    static std::expected<DnsResolver, std::string> create(const asio::any_io_executor& executor,
                                                          const DnsConfig& config);

    DnsResolver(DnsResolver&&) noexcept;
    DnsResolver& operator=(DnsResolver&&) noexcept;
    DnsResolver(const DnsResolver&) = delete;
    DnsResolver& operator=(const DnsResolver&) = delete;
    ~DnsResolver();

    // The addresses of the answer's records of that type, in answer order
    // (aliases on the way skipped), or c-ares's description of the failure.
    // One query at a time per resolver.
    asio::awaitable<std::expected<std::vector<asio::ip::address>, std::string>> query(std::string name,
                                                                                      DnsRecordType type);

private:
    struct Channel;
    explicit DnsResolver(std::shared_ptr<Channel> channel);

    std::shared_ptr<Channel> channel_;
};

}  // namespace sondo
