#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http_client/http_messages.hpp"

namespace sondo {

// At most this many redirects are followed; the next one fails the request.
inline constexpr int kMaxRedirectsFollowed = 9;

// 301, 302, 303, 307 and 308 redirect; others are final responses.
bool is_redirect_status(std::uint16_t status_code);

// The method and body of the request that follows a redirect, as browsers
// do it: 301 and 302 turn a POST into a GET without body, 303 turns every
// method into a GET without body, 307 and 308 change nothing.
void rewrite_for_redirect(std::uint16_t status_code, HttpMethod& method, std::optional<std::string>& body);

// The trace's warning on a redirect the client did not follow, and why:
// "redirect not followed: " + why.
std::string redirect_not_followed(std::string_view why);

// The same when following it would pass the limit of `limit` redirects.
std::string redirect_limit_reached(int limit);

}  // namespace sondo
