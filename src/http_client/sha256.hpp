#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace sondo {

// SHA-256 of some bytes as 64 lower-case hexadecimal digits, from the crypto
// library of the platform's TLS (OpenSSL on Linux, CNG on Windows), so that
// fingerprints and body hashes read the same on both. Empty only if that
// library fails.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

inline std::string sha256_hex(std::string_view bytes) {
    return sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace sondo
