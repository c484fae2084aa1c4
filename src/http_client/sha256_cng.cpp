/*
 * Computes a SHA-256 digest through Windows CNG and returns it as 64 lowercase hex digits, or an
 * empty string when a CNG call fails. Empty input still gives a digest, since the loop is merely
 * skipped.
 */
#include "http_client/sha256.hpp"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <array>

namespace sondo {

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return {};
    std::array<UCHAR, 32> digest{};
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool done = BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    // A ULONG at a time: a body may be larger.
    for (std::size_t at = 0; done && at < bytes.size();) {
        // BCryptHashData takes a 32-bit length, so 2.5 GiB goes in as pieces of 1, 1 and 0.5 GiB.
        const auto piece = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - at, 1UL << 30));
        done = BCRYPT_SUCCESS(BCryptHashData(hash, const_cast<PUCHAR>(bytes.data() + at), piece, 0));
        at += piece;
    }
    done = done && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
    // Both handles are released before the failure return, the hash ahead of the provider it came
    // from.
    if (hash != nullptr) BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!done) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const UCHAR byte : digest) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0xF];
    }
    return hex;
}

}  // namespace sondo
