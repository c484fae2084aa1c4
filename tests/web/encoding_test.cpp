#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "web/encoding.hpp"
#include "web/unicode_text.hpp"

namespace sondo {
namespace {

using namespace std::literals;

struct LabelCase {
    std::string_view label;
    std::optional<Encoding> expected;
};

TEST(EncodingLabel, LooksUpLabelsAsTheStandardDoes) {
    const LabelCase cases[] = {
        {"utf-8", Encoding::utf_8},
        {"  UTF8\t\n", Encoding::utf_8},
        {"latin1", Encoding::windows_1252},
        {"ISO-8859-1", Encoding::windows_1252},
        {"ascii", Encoding::windows_1252},
        {"\fSHIFT_JIS\r", Encoding::shift_jis},
        {"gb2312", Encoding::gbk},
        {"iso-2022-kr", Encoding::replacement},
        {"csiso2022kr", Encoding::replacement},
        {"iso-8859-8-i", Encoding::iso_8859_8_i},
        {"utf-16", Encoding::utf_16le},
        {"x-user-defined", Encoding::x_user_defined},
        {"replacement", Encoding::replacement},
        {"utf-7", std::nullopt},
        {"", std::nullopt},
        {"utf-8\v", std::nullopt},        // vertical tab is no ASCII white space
        {"\xC2\xA0utf-8", std::nullopt},  // nor is U+00A0
        {"utf-8\0"sv, std::nullopt},
        {"w\xC4\xB0ndows-1252", std::nullopt},      // no Unicode case folding
        {"cseucpkdfmtjapanese", Encoding::euc_jp},  // the longest label
        {"cseucpkdfmtjapanesex", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encoding_for_label(c.label), c.expected) << '"' << c.label << '"';
    }
}

// Every label of the standard's list, read from its data file.
TEST(EncodingLabel, KnowsEveryLabelOfTheStandard) {
    std::ifstream file(SONDO_ENCODING_DATA "/encodings.json");
    ASSERT_TRUE(file) << SONDO_ENCODING_DATA;
    const auto groups = nlohmann::json::parse(file);
    std::size_t labels = 0;
    for (const auto& group : groups) {
        for (const auto& encoding : group["encodings"]) {
            const std::string name = encoding["name"];
            for (const auto& label : encoding["labels"]) {
                const auto found = encoding_for_label(label.get<std::string>());
                ASSERT_TRUE(found) << label;
                EXPECT_EQ(encoding_name(*found), name) << label;
                ++labels;
            }
        }
    }
    EXPECT_EQ(labels, 228u);
}

struct DecodeCase {
    std::string_view bytes;
    Encoding encoding;
    std::string_view expected;
};

TEST(EncodingDecode, ByteOrderMarkOverridesTheEncodingAndIsRemoved) {
    const DecodeCase cases[] = {
        {"\xFF\xFEh\0i\0"sv, Encoding::utf_8, "hi"},
        {"\xFE\xFF\0h\0i"sv, Encoding::windows_1252, "hi"},
        {"\xEF\xBB\xBF\xC3\xA9", Encoding::windows_1252, "\xC3\xA9"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF", Encoding::utf_8, "\xEF\xBB\xBF"},  // only the first goes
        {"\xFF\xFE", Encoding::gb18030, ""},
        {"\xEF\xBB", Encoding::utf_8, "\xEF\xBF\xBD"},
        {"\xEF\xBB", Encoding::windows_1252, "\xC3\xAF\xC2\xBB"},  // half a mark is text
        {"\xFF\xFE\x41", Encoding::utf_16be, "\xEF\xBF\xBD"},      // odd byte after the mark
        {"\xFF\xFEx\0"sv, Encoding::replacement, "x"},
        {"x", Encoding::replacement, "\xEF\xBF\xBD"},
        {"", Encoding::replacement, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode(c.bytes, c.encoding), c.expected) << encoding_name(c.encoding) << " \"" << c.bytes << '"';
    }
}

TEST(EncodingDecode, InvalidUtf8BecomesOneReplacementPerMaximalSubpart) {
    const std::string_view r = "\xEF\xBF\xBD";
    const std::pair<std::string_view, std::string> cases[] = {
        {"\x80", std::string(r)},
        {"a\xC3", "a" + std::string(r)},
        {"\xE2\x82", std::string(r)},
        {"\xE2\x82z", std::string(r) + "z"},
        {"\xF0\x9F\x98", std::string(r)},
        {"\xF0\x80\x80", std::string(r) + std::string(r) + std::string(r)},
        {"\xED\xA0\x80", std::string(r) + std::string(r) + std::string(r)},  // a surrogate
        {"\xC0\xAF", std::string(r) + std::string(r)},
        {"\xF4\x90\x80\x80", std::string(r) + std::string(r) + std::string(r) + std::string(r)},
        {"\xFF\xE2\x82\xAC", std::string(r) + "\xE2\x82\xAC"},
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(decode(bytes, Encoding::utf_8), expected) << bytes;
    }
}

// Long inputs exercise the word-at-a-time path: an error at every offset of a
// 16-byte word, with valid multi-byte text around it.
TEST(EncodingDecode, FindsErrorsAtEveryOffsetOfLongValidText) {
    const std::string text =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x82\xAC 100 \xF0\x9F\x98\x80 plain ascii text";
    for (std::size_t at = 0; at <= 40; ++at) {
        std::string bytes = std::string(at, 'x') + text + "\xC3" + text;
        const std::string expected = std::string(at, 'x') + text + "\xEF\xBF\xBD" + text;
        EXPECT_EQ(decode(bytes, Encoding::utf_8), expected) << at;
        EXPECT_TRUE(is_valid_utf8(expected));
        EXPECT_FALSE(is_valid_utf8(bytes));
    }
    const std::string big(1 << 20, 'a');
    EXPECT_EQ(decode(big, Encoding::utf_8), big);
}

TEST(EncodingDecode, LegacyEncodingsDecodeToUtf8) {
    const DecodeCase cases[] = {
        {"caf\xE9 \x80", Encoding::windows_1252, "caf\xC3\xA9 \xE2\x82\xAC"},
        {"\x81", Encoding::windows_1253, "\xC2\x81"},      // mapped to the C1 control
        {"\xAA", Encoding::windows_1253, "\xEF\xBF\xBD"},  // no entry in the index
        {"\xC4\xE3", Encoding::gbk, "\xE4\xBD\xA0"},
        {"\x81\x30\x81\x30", Encoding::gb18030, "\xC2\x80"},
        {"\x81\x30", Encoding::gb18030, "\xEF\xBF\xBD"},
        {"\x88\x62", Encoding::big5, "\xC3\x8A\xCC\x84"},  // two code points
        {"\x82\xA0", Encoding::shift_jis, "\xE3\x81\x82"},
        {"\x82"
         "A",
         Encoding::shift_jis,
         "\xEF\xBF\xBD"
         "A"},  // the ASCII byte is kept
        {"\xA4\xA2", Encoding::euc_jp, "\xE3\x81\x82"},
        {"\x1B$B$\"\x1B(B!", Encoding::iso_2022_jp, "\xE3\x81\x82!"},
        {"\xB0\xA1", Encoding::euc_kr, "\xEA\xB0\x80"},
        {"\x80\xFF", Encoding::x_user_defined, "\xEF\x9E\x80\xEF\x9F\xBF"},
        {"\x00\xD8"sv, Encoding::utf_16le, "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode(c.bytes, c.encoding), c.expected) << encoding_name(c.encoding) << " \"" << c.bytes << '"';
    }
}

// Whatever the bytes, every decoder ends with valid UTF-8 (and, under the
// sanitizers, reads nothing outside its input).
TEST(EncodingDecode, AnyBytesDecodeToValidUtf8) {
    std::mt19937 random(20261215);
    const std::string_view alphabet[] = {"\x1B$B", "\x1B(J", "\x1B(I", "\x81\x30", "0", "A"};
    for (int e = 0; e <= static_cast<int>(Encoding::x_user_defined); ++e) {
        const auto encoding = static_cast<Encoding>(e);
        for (int n = 0; n < 200; ++n) {
            std::string bytes;
            const std::size_t length = random() % 300;
            while (bytes.size() < length) {
                if (random() % 8 == 0) {
                    bytes += alphabet[random() % std::size(alphabet)];
                } else {
                    bytes += static_cast<char>(random() % 256);
                }
            }
            const std::string text = decode(bytes, encoding);
            ASSERT_TRUE(is_valid_utf8(text)) << encoding_name(encoding);
        }
    }
}

struct BodyCase {
    std::string_view bytes;
    std::optional<std::string_view> content_type;
    std::string_view expected;
};

TEST(EncodingDecodeBody, TakesTheCharsetOfTheContentType) {
    const BodyCase cases[] = {
        {"caf\xC3\xA9", std::nullopt, "caf\xC3\xA9"},
        {"caf\xE9", std::nullopt, "caf\xEF\xBF\xBD"},
        {"caf\xE9", "text/html", "caf\xEF\xBF\xBD"},
        {"caf\xE9", "text/html; charset=latin1", "caf\xC3\xA9"},
        {"caf\xE9", "text/html;charset=\"ISO-8859-1\"", "caf\xC3\xA9"},
        {"caf\xE9", "text/html; charset=no-such-charset", "caf\xEF\xBF\xBD"},
        {"caf\xE9", "charset=latin1", "caf\xEF\xBF\xBD"},  // no MIME type, no charset
        {"\xFF\xFEh\0i\0"sv, "text/plain; charset=utf-8", "hi"},
        {"\x82\xA0", "text/plain; charset=x-sjis; charset=utf-8", "\xE3\x81\x82"},
        {"abc", "text/plain; charset=iso-2022-kr", "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_body(c.bytes, c.content_type), c.expected) << c.content_type.value_or("(none)");
    }
}

}  // namespace
}  // namespace sondo
