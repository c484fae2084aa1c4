/*
 * Turns a host into address texts, trying the cheapest source first. An address literal is
 * returned as it parses, a localhost name gets the two loopback addresses, and only what remains
 * is sent to the DNS resolver. The result is either a list with at least one address or
 * ResolutionFailed, which the last function turns into lines for a report.
 */
#include "network_utils/server_addresses.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "network_utils/ip_address_text.hpp"

namespace sondo {
namespace {

std::optional<asio::ip::address> address_literal(std::string_view host) {
    // The size test keeps a lone "[" from counting as both brackets; "[::1]" becomes "::1".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    return parse_ip_address(host);
}

// RFC 6761: names under "localhost." never leave the machine.
bool is_localhost_name(std::string_view host) {
    // One trailing root dot is dropped, so "localhost." matches as well.
    if (host.ends_with('.')) {
        host.remove_suffix(1);
    }
    constexpr std::string_view localhost = "localhost";
    const auto equal_ignoring_case = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    // The comparison runs backwards over nine characters of host, so the length must be tested
    // first or a shorter host would be read past its start.
    if (host.size() < localhost.size() ||
        !std::equal(localhost.rbegin(), localhost.rend(), host.rbegin(), equal_ignoring_case)) {
        return false;
    }
    // The suffix must be the whole name or follow a dot: "app.localhost" passes, "mylocalhost"
    // does not.
    return host.size() == localhost.size() || host[host.size() - localhost.size() - 1] == '.';
}

}  // namespace

// host and config are taken by value so that they live in the coroutine across its suspensions.
asio::awaitable<ServerAddresses> resolve_server_addresses(std::string host, DnsConfig config) {
    if (auto literal = address_literal(host)) {
        co_return std::vector<std::string>{literal->to_string()};
    }
    if (is_localhost_name(host)) {
        co_return std::vector<std::string>{"127.0.0.1", "::1"};
    }
    std::vector<std::string> found;
    auto resolver = DnsResolver::create(co_await asio::this_coro::executor, config);
    if (resolver) {
        // A first, then AAAA: the order of the list follows from it.
        for (auto type : {DnsRecordType::a, DnsRecordType::aaaa}) {
            // A query without a result is skipped, so a host with only AAAA records still
            // resolves.
            if (auto addresses = co_await resolver->query(host, type)) {
                for (const auto& address : *addresses) {
                    found.push_back(address.to_string());
                }
            }
        }
    }
    // Also reached when no resolver could be created; this keeps an empty list from being returned
    // as a success.
    if (found.empty()) {
        co_return std::unexpected(ResolutionFailed{});
    }
    co_return found;
}

std::vector<std::string> server_address_lines(ServerAddresses addresses) {
    if (!addresses) return {"Resolution failed"};
    return *std::move(addresses);
}

}  // namespace sondo
