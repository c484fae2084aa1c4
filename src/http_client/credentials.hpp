#pragma once

// The user name and password a URL or a proxy carries: sent only as Basic
// authentication, and kept out of every text that leaves the client.

#include <optional>
#include <string>
#include <string_view>

#include "http_client/proxy_settings.hpp"
#include "web/url.hpp"

namespace sondo {

// "Authorization: Basic ..." for the user name and password of the URL.
std::optional<std::string> basic_authorization(const Url& url);

// The URL without its user name and password.
Url without_credentials(const Url& url);

// A request header's value as shown: the credentials of an Authorization or
// Proxy-Authorization header become "***" after the scheme ("Basic ***"),
// as a password in a URL does; any other value as it is.
std::string masked_header_value(std::string_view name, std::string_view value);

// libcurl's error texts may quote the proxy as written: its password goes.
std::string without_password(std::string_view text, const ProxyEntry& proxy);

}  // namespace sondo
