#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "web/encoding.hpp"
#include "web/mime_type.hpp"

namespace sondo {
namespace {

struct CharsetCase {
    std::string_view content_type;
    std::optional<std::string_view> charset;
};

TEST(MimeTypeCharset, FollowsTheParseRules) {
    const CharsetCase cases[] = {
        {"text/html; charset=UTF-8", "UTF-8"},
        {"  text/html;charset=gbk \t", "gbk"},
        {"text/html; CHARSET=latin1", "latin1"},
        {"text/html;charset=\"shift_jis\"", "shift_jis"},
        {"text/html;charset=\"a\\\"b\\\\\"", "a\"b\\"},
        {"text/html;charset=\"utf-8\" trailing; x=y", "utf-8"},
        {"text/html;charset=\"gbk", "gbk"},           // unterminated quote
        {"text/html;charset=\"gbk\\", "gbk\\"},       // backslash at the end
        {"text/html;charset=\"\"", ""},               // an empty quoted value counts
        {"text/html; charset=a; charset=b", "a"},     // the first one wins
        {"text/html; charset=\x7F; charset=b", "b"},  // an invalid one is not set
        {"text/html; foo=bar;;charset=big5", "big5"},
        {"text/html; charset; charset=big5", "big5"},
        {"text/html ; charset=big5", "big5"},
        {"text/html; charset= big5", " big5"},  // the label lookup trims it
        {"text/html; charset=g\xE9k", "g\xE9k"},
        {"text/html; charset=", std::nullopt},
        {"text/html; charset= ;", std::nullopt},
        {"text/html; charset =gbk", std::nullopt},  // "charset " is no token
        {"text/html", std::nullopt},
        {"text /html; charset=gbk", std::nullopt},
        {"text; charset=gbk", std::nullopt},
        {"/html; charset=gbk", std::nullopt},
        {"text/; charset=gbk", std::nullopt},
        {"te(t/html; charset=gbk", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto charset = charset_from_content_type(c.content_type);
        EXPECT_EQ(charset ? std::optional<std::string_view>(*charset) : std::nullopt, c.charset)
            << '"' << c.content_type << '"';
    }
}

TEST(MimeTypeParse, LowersTypeSubtypeAndParameterNames) {
    const auto mime = parse_mime_type("Text/HTML;Charset=UTF-8;Q=\"A B\"");
    ASSERT_TRUE(mime);
    EXPECT_EQ(mime->type, "text");
    EXPECT_EQ(mime->subtype, "html");
    ASSERT_EQ(mime->parameters.size(), 2u);
    EXPECT_EQ(mime->parameters[0], (std::pair<std::string, std::string>{"charset", "UTF-8"}));
    EXPECT_EQ(mime->parameters[1], (std::pair<std::string, std::string>{"q", "A B"}));
}

}  // namespace
}  // namespace sondo
