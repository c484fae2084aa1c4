/*
 * Runs a table of UTF-16 inputs through utf8_from_utf16 and compares each result with the expected
 * UTF-8 bytes.
 */
#include "web/utf16_text.hpp"

#include <gtest/gtest.h>

namespace sondo {
namespace {

TEST(Utf16Text, ConvertsEveryPlaneAndReplacesUnpairedSurrogates) {
    // Literals are split before b because a hex escape would absorb it as another digit.
    const struct {
        // The explicit length 3 keeps text after an embedded null, where a bare literal would end.
        std::u16string_view wide;
        std::string_view utf8;
    } cases[] = {
        {u"", ""},
        {u"sondo.exe", "sondo.exe"},
        {u"fa\u00DF \u65E5\u672C", "fa\xC3\x9F \xE6\x97\xA5\xE6\x9C\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {u"\uFEFFx", "\xEF\xBB\xBFx"},  // a leading mark is text here
        {std::u16string_view(u"a\xD800"
                             u"b",
                             3),
         "a\xEF\xBF\xBD"
         "b"},
        {std::u16string_view(u"\xDC00", 1), "\xEF\xBF\xBD"},
        {std::u16string_view(u"a\0b", 3), std::string_view("a\0b", 3)},
    };
    // EXPECT_EQ lets later rows run after a mismatch.
    for (const auto& [wide, utf8] : cases) EXPECT_EQ(utf8_from_utf16(wide), utf8);
}

}  // namespace
}  // namespace sondo
