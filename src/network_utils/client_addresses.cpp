/*
 * Builds the lines one source after another in a single coroutine, skipping a source that gives
 * nothing. Only the public address lookup is awaited; the local address and the host name come
 * from plain calls.
 */
#include "network_utils/client_addresses.hpp"

#include "network_utils/host_name.hpp"
#include "network_utils/local_address.hpp"
#include "network_utils/public_address.hpp"

namespace sondo {

asio::awaitable<std::vector<std::string>> discover_client_addresses(std::vector<std::string> echo_urls,
                                                                    ConnectionSettings connection) {
    std::vector<std::string> lines;
    if (const auto local = find_local_address()) {
        lines.push_back("Local: " + local->to_string());
    }
    // Both parameters are moved, since nothing below uses them.
    if (const auto public_address =
            co_await fetch_public_address(std::move(echo_urls), kEchoAttemptLimit, std::move(connection))) {
        lines.push_back("Public: " + *public_address);
    }
    if (const auto host_name = read_host_name()) {
        lines.push_back("Hostname: " + *host_name);
    }
    co_return lines;
}

}  // namespace sondo
