// Target preparation: what the user typed becomes targets without a scheme
// and a TLS flag; inspect() puts the scheme back before parsing.

#include <gtest/gtest.h>

#include "engine/targets.hpp"
#include "web/url.hpp"

namespace sondo {
namespace {

TEST(NormalizeTarget, SchemeAndPreference) {
    using enum TlsPreference;
    const struct {
        const char* text;
        TlsPreference preference;
        const char* target;
        bool use_tls;
    } cases[] = {
        {"  https://example.org/a \t", off, "example.org/a", true},
        {"https://example.org", unspecified, "example.org", true},
        {"http://example.org", on, "example.org", false},
        {"http://example.org", unspecified, "example.org", false},
        {"HTTPS://example.org", off, "HTTPS://example.org", false},
        {"Http://example.org", unspecified, "Http://example.org", true},
        {"https://http://example.org", off, "http://example.org", true},
        {"http://https://example.org", on, "https://example.org", false},
        {"example.org", unspecified, "example.org", true},
        {"example.org", on, "example.org", true},
        {"example.org", off, "example.org", false},
        {"\xE3\x80\x80"
         "example.org\xC2\xA0",
         off, "example.org", false},  // ideographic and no-break spaces
        {"", unspecified, "", true},
        {"https://", off, "", true},
    };
    for (const auto& c : cases) {
        const NormalizedTarget result = normalize_target(c.text, c.preference);
        EXPECT_EQ(result.target, c.target) << c.text;
        EXPECT_EQ(result.use_tls, c.use_tls) << c.text;
    }
}

TEST(ExpandTargets, WwwVariantOnlyForExactlyOneDot) {
    using List = std::vector<std::string>;
    const struct {
        const char* target;
        List expected;
    } cases[] = {
        {"example.org", {"example.org", "www.example.org"}},
        {"sub.example.org", {"sub.example.org"}},
        {"192.168.0.1", {"192.168.0.1"}},
        {"localhost", {"localhost"}},
        {"example.org/index.html", {"example.org/index.html"}},
        {"example.org?v=1.2", {"example.org?v=1.2"}},
        {"example.org:8080", {"example.org:8080", "www.example.org:8080"}},
        {"example.org/path", {"example.org/path", "www.example.org/path"}},
        {"localhost.", {"localhost.", "www.localhost."}},
        {"www.example", {"www.example", "www.www.example"}},
        {".", {".", "www.."}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(expand_targets(c.target, true), c.expected) << c.target;
        // With the flag off, the same targets come back alone, whatever their dots.
        EXPECT_EQ(expand_targets(c.target, false), List{c.target}) << c.target;
    }
}

// The scheme comes back in front of the trimmed target; the parser does the rest.
TEST(TargetUrl, SchemePutBackThenParsed) {
    const struct {
        const char* target;
        bool use_tls;
        const char* href_or_error;
    } cases[] = {
        {" example.org ", true, "https://example.org/"},
        {"example.org", false, "http://example.org/"},
        {"[::1]:8080/x", true, "https://[::1]:8080/x"},
        {"HTTPS://example.org", true, "https://https//example.org"},
        {"user:pw@example.org", true, "https://user:pw@example.org/"},
        {"", true, "empty host"},
        {"  ", false, "empty host"},
        {"example.org:65536", true, "invalid port number"},
        {"[::1", true, "invalid IPv6 address"},
        {"999.1.1.1", false, "invalid IPv4 address"},
        {"exa<mple.org", true, "invalid domain character"},
        {"xn--a.\xC3\x9F", true, "invalid international domain name"},
    };
    for (const auto& c : cases) {
        const std::string text = target_url(c.target, c.use_tls);
        const auto url = Url::parse(text);
        // A failed parse yields its message instead of an address, so one comparison serves both
        // kinds of case.
        EXPECT_EQ(url ? std::string(url->href()) : std::string(message(url.error())), c.href_or_error) << text;
    }
    // Checks the text before parsing: the newline is trimmed as well, and there is no closing
    // slash, since the parser is what adds it in the cases above.
    EXPECT_EQ(target_url(" a.b\n", false), "http://a.b");
}

}  // namespace
}  // namespace sondo
