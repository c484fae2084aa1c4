#pragma once

// The Encoding Standard's labels and indexes, generated into
// encoding_tables.cpp by tools/encoding/gen_tables.py.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "web/encoding.hpp"

namespace sondo::encoding_tables {

struct Label {
    std::string_view label;
    Encoding encoding;
};

struct Gb18030Range {
    std::uint32_t pointer;
    std::uint32_t code_point;
};

// Canonical names, indexed by Encoding.
extern const std::array<std::string_view, 40> names;

// Every label, sorted, lower case.
extern const std::array<Label, 228> labels;

// Code points for bytes 0x80..0xFF of Encoding::ibm866..x_mac_cyrillic (in
// enum order); U+FFFD where the index has no entry.
extern const char16_t single_byte[28][128];

// Multi-byte indexes by pointer; 0 where the index has no entry.
extern const char16_t jis0208[];
extern const std::size_t jis0208_size;
extern const char16_t jis0212[];
extern const std::size_t jis0212_size;
extern const char16_t euc_kr[];
extern const std::size_t euc_kr_size;
extern const char16_t gb18030[];
extern const std::size_t gb18030_size;
extern const char32_t big5[];
extern const std::size_t big5_size;

extern const std::array<Gb18030Range, 207> gb18030_ranges;

}  // namespace sondo::encoding_tables
