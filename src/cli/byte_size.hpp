#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sondo {

// A size in bytes as written on the command line: a non-negative decimal
// whole number (an optional leading "+"), optionally followed by K, M, G or T
// in either case, powers of 1024 as curl counts them. Nothing for anything
// else, or a size beyond 64 bits.
std::optional<std::uint64_t> parse_byte_size(std::string_view text);

}  // namespace sondo
