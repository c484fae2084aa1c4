#include "web/utf16_text.hpp"

#include "web/encoding_decoders.hpp"

namespace sondo {

std::string utf8_from_utf16(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    std::string out;
    out.reserve(text.size());
    decoders::decode_utf16(bytes, false, out);
    return out;
}

}  // namespace sondo
