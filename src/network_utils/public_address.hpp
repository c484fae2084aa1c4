#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "http_client/connection_settings.hpp"

namespace sondo {

// How long one echo service may take before the next one is asked.
inline constexpr std::chrono::milliseconds kEchoAttemptLimit{5000};

// The machine's address as the echo services see it, asking one service
// after the other, each on a fresh client made with `connection` and given
// `attempt_limit`; nothing when none answers with an address. Never fails.
asio::awaitable<std::optional<std::string>> fetch_public_address(std::vector<std::string> echo_urls,
                                                                 std::chrono::milliseconds attempt_limit,
                                                                 ConnectionSettings connection);

// The body text of an echo answer with white space trimmed from both ends,
// when that is an IPv4 or IPv6 address; kept as written.
std::optional<std::string> public_address_from_body(std::string_view body);

}  // namespace sondo
