#include "main/ico_reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "main/embedded_icon.hpp"

namespace sondo {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put_u16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(Bytes& out, std::uint32_t v) {
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

// A one-image icon: 2 x 2 pixels, 32-bit, given BGRA pixels bottom row first
// and the AND mask rows (one 32-bit word each), bottom row first.
Bytes two_by_two(const Bytes& bgra_bottom_up, std::uint32_t mask_bottom, std::uint32_t mask_top) {
    Bytes out;
    put_u16(out, 0);
    put_u16(out, 1);
    put_u16(out, 1);
    const std::uint32_t image_size = 40 + 16 + 8;
    out.insert(out.end(), {2, 2, 0, 0});
    put_u16(out, 1);
    put_u16(out, 32);
    put_u32(out, image_size);
    put_u32(out, 22);
    put_u32(out, 40);
    put_u32(out, 2);
    put_u32(out, 4);  // colour rows and mask rows
    put_u16(out, 1);
    put_u16(out, 32);
    for (int i = 0; i < 6; ++i) put_u32(out, 0);
    out.insert(out.end(), bgra_bottom_up.begin(), bgra_bottom_up.end());
    // Mask bits are read most significant bit first within the byte stream.
    for (std::uint32_t row : {mask_bottom, mask_top}) {
        out.push_back(static_cast<std::uint8_t>(row));
        out.insert(out.end(), {0, 0, 0});
    }
    return out;
}

TEST(ReadIco, TheEmbeddedIconGivesItsLargestImage) {
    const auto icon = embedded::window_icon();
    EXPECT_EQ(icon.size(), 22382U);
    const auto image = read_ico(icon);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->width, 64);
    EXPECT_EQ(image->height, 64);
    ASSERT_EQ(image->rgba.size(), 64U * 64U * 4U);
    // Rounded corners are transparent, the middle is opaque.
    EXPECT_EQ(image->rgba[3], 0);
    EXPECT_EQ(image->rgba[(32 * 64 + 32) * 4 + 3], 255);
}

TEST(ReadIco, RowsComeTopToBottomInRgbaOrder) {
    const Bytes pixels = {
        1, 2,  3,  4,  5,  6,  7,  8,   // bottom row: BGRA, BGRA
        9, 10, 11, 12, 13, 14, 15, 16,  // top row
    };
    const auto image = read_ico(two_by_two(pixels, 0, 0));
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->rgba, (Bytes{11, 10, 9, 12, 15, 14, 13, 16, 3, 2, 1, 4, 7, 6, 5, 8}));
}

TEST(ReadIco, WithoutAlphaTheMaskDecides) {
    const Bytes pixels = {1, 2, 3, 0, 5, 6, 7, 0, 9, 10, 11, 0, 13, 14, 15, 0};
    // bottom row: left pixel transparent; top row: right pixel transparent
    const auto image = read_ico(two_by_two(pixels, 0x80, 0x40));
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->rgba[3], 255);   // top left
    EXPECT_EQ(image->rgba[7], 0);     // top right
    EXPECT_EQ(image->rgba[11], 0);    // bottom left
    EXPECT_EQ(image->rgba[15], 255);  // bottom right
}

TEST(ReadIco, DamagedFilesAreErrorsNotCrashes) {
    const Bytes good = two_by_two(Bytes(16, 0xFF), 0, 0);
    std::vector<Bytes> bad;
    bad.push_back({});
    bad.push_back({0, 0, 1, 0});
    bad.push_back({0, 0, 2, 0, 1, 0});                      // a cursor file
    bad.push_back({0, 0, 1, 0, 0, 0});                      // no images
    bad.push_back(Bytes(good.begin(), good.begin() + 20));  // directory cut short
    bad.push_back(Bytes(good.begin(), good.end() - 1));     // data cut short
    Bytes offset_out = good;
    offset_out[18] = 0xF0;  // image offset far beyond the end
    bad.push_back(offset_out);
    Bytes sixteen_bit = good;
    sixteen_bit[22 + 14] = 16;
    bad.push_back(sixteen_bit);
    Bytes compressed = good;
    compressed[22 + 16] = 3;
    bad.push_back(compressed);
    Bytes wrong_size = good;
    wrong_size[6] = 4;  // directory says 4 x 2
    bad.push_back(wrong_size);
    Bytes png = good;
    png[22] = 0x89, png[23] = 'P', png[24] = 'N', png[25] = 'G';
    bad.push_back(png);
    for (const Bytes& file : bad) EXPECT_FALSE(read_ico(file)) << "size " << file.size();
}

}  // namespace
}  // namespace sondo
