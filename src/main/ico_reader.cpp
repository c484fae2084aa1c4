/*
 * Turns icon file bytes into one top-down RGBA image. read_ico checks the file header and
 * directory, picks the entry with the largest area and passes just that entry's bytes to
 * decode_bitmap, which checks the bitmap header against the entry before copying pixels. Sizes are
 * checked before the bytes they cover are read, since the little-endian readers do no bounds
 * checks themselves. A failed check returns its message at once, without trying another entry.
 */
#include "main/ico_reader.hpp"

#include <cstddef>

namespace sondo {

namespace {

// The caller must make sure that at + 1 lies inside data. Bytes 0x34 0x12 give 0x1234.
std::uint32_t read_u16(std::span<const std::uint8_t> data, std::size_t at) {
    return static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8;
}

std::uint32_t read_u32(std::span<const std::uint8_t> data, std::size_t at) {
    return read_u16(data, at) | read_u16(data, at + 2) << 16;
}

struct DirectoryEntry {
    int width = 0;
    int height = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
};

constexpr std::size_t kIconDirSize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kInfoHeaderSize = 40;

std::expected<IconImage, std::string> decode_bitmap(std::span<const std::uint8_t> image, const DirectoryEntry& entry) {
    // Tested before the header size so that a PNG gets its own message even when it is short.
    if (image.size() >= 8 && image[0] == 0x89 && image[1] == 'P' && image[2] == 'N' && image[3] == 'G')
        return std::unexpected("PNG images inside an icon are not supported");
    if (image.size() < kInfoHeaderSize) return std::unexpected("icon image header is truncated");
    const std::uint32_t header_size = read_u32(image, 0);
    const auto width = static_cast<std::int32_t>(read_u32(image, 4));
    const auto double_height = static_cast<std::int32_t>(read_u32(image, 8));
    const std::uint32_t bit_count = read_u16(image, 14);
    const std::uint32_t compression = read_u32(image, 16);
    // A header longer than 40 bytes is accepted; the pixels then start at header_size, not at 40.
    if (header_size < kInfoHeaderSize || header_size > image.size())
        return std::unexpected("icon image header has a bad size");
    // The bitmap's height counts the colour rows and the mask rows together.
    if (width != entry.width || double_height != 2 * entry.height)
        return std::unexpected("icon image size does not match its directory entry");
    if (bit_count != 32 || compression != 0)
        return std::unexpected("only uncompressed 32-bit icon images are supported");

    const auto w = static_cast<std::size_t>(entry.width);
    const auto h = static_cast<std::size_t>(entry.height);
    const std::size_t pixel_bytes = w * h * 4;
    // Mask rows hold one bit per pixel, padded to 4 bytes: a width of 33 gives 64 / 32 * 4 = 8
    // bytes.
    const std::size_t mask_stride = (w + 31) / 32 * 4;
    const std::size_t needed = header_size + pixel_bytes + mask_stride * h;
    // The mask must be present even when the alpha bytes make it unnecessary.
    if (image.size() < needed) return std::unexpected("icon image data is truncated");

    IconImage out;
    out.width = entry.width;
    out.height = entry.height;
    out.rgba.resize(pixel_bytes);
    bool any_alpha = false;
    const auto pixels = image.subspan(header_size, pixel_bytes);
    for (std::size_t row = 0; row < h; ++row) {
        const std::size_t source_row = h - 1 - row;  // stored bottom to top
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t from = (source_row * w + x) * 4;
            const std::size_t to = (row * w + x) * 4;
            // Stored as blue, green, red, alpha; red and blue swap places.
            out.rgba[to + 0] = pixels[from + 2];
            out.rgba[to + 1] = pixels[from + 1];
            out.rgba[to + 2] = pixels[from + 0];
            out.rgba[to + 3] = pixels[from + 3];
            any_alpha = any_alpha || pixels[from + 3] != 0;
        }
    }
    if (!any_alpha) {
        const auto mask = image.subspan(header_size + pixel_bytes, mask_stride * h);
        for (std::size_t row = 0; row < h; ++row) {
            const std::size_t source_row = h - 1 - row;
            for (std::size_t x = 0; x < w; ++x) {
                // The leftmost pixel is the top bit: x = 10 tests byte 1 with 0x80 >> 2 = 0x20.
                const bool transparent = (mask[source_row * mask_stride + x / 8] & (0x80 >> (x % 8))) != 0;
                out.rgba[(row * w + x) * 4 + 3] = transparent ? 0 : 255;
            }
        }
    }
    return out;
}

}  // namespace

std::expected<IconImage, std::string> read_ico(std::span<const std::uint8_t> file) {
    if (file.size() < kIconDirSize) return std::unexpected("icon file is truncated");
    if (read_u16(file, 0) != 0 || read_u16(file, 2) != 1) return std::unexpected("not an icon file");
    const std::size_t count = read_u16(file, 4);
    if (count == 0) return std::unexpected("icon file holds no images");
    if (file.size() < kIconDirSize + count * kEntrySize) return std::unexpected("icon directory is truncated");

    DirectoryEntry best;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kIconDirSize + i * kEntrySize;
        DirectoryEntry entry;
        entry.width = file[at] == 0 ? 256 : file[at];  // 0 stands for 256
        entry.height = file[at + 1] == 0 ? 256 : file[at + 1];
        entry.size = read_u32(file, at + 8);
        entry.offset = read_u32(file, at + 12);
        // Zero was mapped to 256, so an area is at least 1 and the first entry always replaces the
        // empty best. Equal areas keep the earlier entry.
        if (entry.width * entry.height > best.width * best.height) best = entry;
    }
    // Added in 64 bits, since the sum of two 32-bit values could wrap round and pass the check.
    if (static_cast<std::uint64_t>(best.offset) + best.size > file.size())
        return std::unexpected("icon image lies outside the file");
    return decode_bitmap(file.subspan(best.offset, best.size), best);
}

}  // namespace sondo
