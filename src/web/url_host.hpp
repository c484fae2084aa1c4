#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "web/url.hpp"

namespace sondo {

// The host parser of a special URL: "[IPv6]", an IPv4 address in any of its
// forms, or a domain (percent-decoded, then UTS #46 ToASCII). Appends the
// serialised host to out; on failure out is left as it was.
std::expected<HostKind, UrlError> append_parsed_host(std::string_view input, std::string& out);

}  // namespace sondo
