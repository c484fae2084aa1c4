/*
 * Trims white space from UTF-8 text and changes its case. Trimming decodes one character at a time
 * from each end and returns a view into the caller's bytes, without copying. The case mappings go
 * through ICU's UTF-16 string and build a new string; the root locale keeps the result independent
 * of the user's language settings.
 */
#include "web/unicode_text.hpp"

#include "web/utf8_sequence.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace sondo {

bool is_white_space(char32_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        default: return c >= 0x2000 && c <= 0x200A;
    }
}

namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Expects a sequence whose length was already checked, since it reads len bytes without testing
// bounds or lead bits. Example: C2 A0 gives 0x02 << 6 | 0x20 = 0xA0, the no-break space.
char32_t decode_at(std::string_view text, std::size_t i, std::size_t len) {
    const auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(text[i + k])); };
    switch (len) {
        case 1: return b(0);
        case 2: return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
        case 3: return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
        default: return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    }
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t len = utf8_sequence_length(text, begin);
        if (len == 0 || !is_white_space(decode_at(text, begin, len))) break;
        begin += len;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
        const std::size_t len = utf8_sequence_length(text, start);
        // The sequence must end exactly at end; otherwise a stray continuation byte after a valid
        // character would be stripped along with it.
        if (len != end - start || !is_white_space(decode_at(text, start, len))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string to_upper(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toUpper(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

std::string to_lower(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

}  // namespace sondo
