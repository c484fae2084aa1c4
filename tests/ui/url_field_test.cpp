/*
 * Runs a table of typed texts through normalize_url_text and compares both halves of each result:
 * the text left in the field and what the typed scheme says about ssl_on. Outer white space goes
 * first, so a scheme after a leading space still counts. The scheme that opened the text is then
 * removed wherever it occurs, while the other one stays.
 */
#include "ui/url_field.hpp"

#include <gtest/gtest.h>

namespace sondo {
namespace {

struct Case {
    const char* typed;
    const char* expected;
    std::optional<bool> ssl_on;
};

TEST(NormalizeUrlText, TrimsAndTakesTheSchemeOff) {
    const Case cases[] = {
        {"example.com", "example.com", std::nullopt},
        {"  example.com\t", "example.com", std::nullopt},
        {"\u00A0example.com\u3000", "example.com", std::nullopt},  // Unicode white space too
        {"exa mple.com", "exa mple.com", std::nullopt},            // only the ends
        {"https://example.com/a", "example.com/a", true},
        {"http://example.com", "example.com", false},
        {" https://example.com ", "example.com", true},
        {"https://a.example/?next=https://b.example", "a.example/?next=b.example", true},
        {"http://a.example/?next=http://b.example", "a.example/?next=b.example", false},
        {"http://a.example/?next=https://b.example", "a.example/?next=https://b.example", false},
        {"https://", "", true},
        {"http://", "", false},
        {"HTTPS://example.com", "HTTPS://example.com", std::nullopt},  // case-sensitive
        {"Http://example.com", "Http://example.com", std::nullopt},
        {"example.com/?u=https://x", "example.com/?u=https://x", std::nullopt},  // only a leading scheme counts
        {"https:/example.com", "https:/example.com", std::nullopt},
        {"", "", std::nullopt},
        {"   ", "", std::nullopt},
    };
    for (const Case& c : cases) {
        const NormalizedUrlText result = normalize_url_text(c.typed);
        // The typed text goes into the message because one loop runs every row.
        EXPECT_EQ(result.text, c.expected) << "typed: " << c.typed;
        EXPECT_EQ(result.ssl_on, c.ssl_on) << "typed: " << c.typed;
    }
}

}  // namespace
}  // namespace sondo
