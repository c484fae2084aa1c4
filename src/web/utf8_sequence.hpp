#pragma once

#include <cstddef>
#include <string_view>

namespace sondo {

// Length of the well-formed UTF-8 sequence at the start of in[0..n) (n >= 1),
// or 0 when it is malformed or cut short: overlong forms, surrogates and code
// points above U+10FFFF are malformed.
inline std::size_t utf8_sequence_length(const unsigned char* in, std::size_t n) {
    const unsigned char b = in[0];
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) {
        return (n >= 2 && (in[1] & 0xC0) == 0x80) ? 2 : 0;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        if (n < 3) return 0;
        const unsigned char lo = b == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = b == 0xED ? 0x9F : 0xBF;
        return (in[1] >= lo && in[1] <= hi && (in[2] & 0xC0) == 0x80) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (n < 4) return 0;
        const unsigned char lo = b == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = b == 0xF4 ? 0x8F : 0xBF;
        return (in[1] >= lo && in[1] <= hi && (in[2] & 0xC0) == 0x80 && (in[3] & 0xC0) == 0x80) ? 4 : 0;
    }
    return 0;
}

// The same for the sequence at text[i], i < text.size().
inline std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
    return utf8_sequence_length(reinterpret_cast<const unsigned char*>(text.data()) + i, text.size() - i);
}

}  // namespace sondo
