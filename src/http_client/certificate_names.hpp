#pragma once

// How the trace writes a certificate's alternative names, whichever TLS
// library decoded them.

#include <optional>
#include <span>
#include <string>

namespace sondo {

// "IP:" and the address of a 4- or 16-byte entry; nothing for another size.
std::optional<std::string> ip_alt_name(std::span<const unsigned char> octets);

}  // namespace sondo
