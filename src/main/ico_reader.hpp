#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace sondo {

// One decoded icon image: 8-bit RGBA, 4 bytes per pixel, rows top to bottom.
struct IconImage {
    std::vector<std::uint8_t> rgba;
    int width = 0;
    int height = 0;
};

// Decodes the largest image of an ICO file held in memory. Reads uncompressed
// 32-bit images (alpha from the pixels, or from the AND mask when every alpha
// byte is zero, as old writers leave it); anything else is an error message.
std::expected<IconImage, std::string> read_ico(std::span<const std::uint8_t> file);

}  // namespace sondo
