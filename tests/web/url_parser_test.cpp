// The parser's own promises beyond the conformance data: which error each
// failure reports, the printable forms of a URL, origins and Location values.

#include <gtest/gtest.h>

#include <random>

#include "web/url.hpp"

namespace sondo {
namespace {

struct ErrorCase {
    const char* input;
    const char* message;
};

// Targets as inspect() sees them: a scheme always in front.
TEST(UrlErrors, EachFailureHasItsText) {
    const ErrorCase cases[] = {
        {"https://", "empty host"},
        {"http://user:pass@/path", "empty host"},
        {"https://:8080/", "empty host"},
        {"https://example.org:65536/", "invalid port number"},
        {"https://example.org:99999999999999999999/", "invalid port number"},
        {"https://example.org:8o/", "invalid port number"},
        {"https://1.2.3.256/", "invalid IPv4 address"},
        {"https://0x100000000/", "invalid IPv4 address"},
        {"https://1.2.3.4.5/", "invalid IPv4 address"},
        {"https://[::1/", "invalid IPv6 address"},
        {"https://[1:2:3:4:5:6:7:8:9]/", "invalid IPv6 address"},
        {"https://[::1.2.3.256]/", "invalid IPv6 address"},
        {"https://exa mple.org/", "invalid domain character"},
        {"https://ex%25ample.org/", "invalid domain character"},
        {"https://a<b/", "invalid domain character"},
        {"https://\xE2\x80\x8D.example/", "invalid international domain name"},  // lone ZWJ
        {"https://xn--a.\xC3\x9F/", "invalid international domain name"},        // bad Punycode
        {"https://%C2%AD/", "invalid international domain name"},                // maps to nothing
        {"https://ex%FFample/", "invalid international domain name"},            // not UTF-8
        {"example.org", "relative URL without a base"},
        {"ftp://example.org/", "unsupported URL scheme"},
        {"mailto:someone@example.org", "unsupported URL scheme"},
    };
    for (const auto& c : cases) {
        const auto url = Url::parse(c.input);
        ASSERT_FALSE(url.has_value()) << c.input << " gave " << url->href();
        EXPECT_EQ(message(url.error()), c.message) << c.input;
    }
}

TEST(UrlParse, ComponentsAndSerialisation) {
    const auto url = Url::parse("  HTTPS://User:P%40ss:w@EXAMPLE.org:8443/a/./b/../c?q=1 2#frag ment\n");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->href(), "https://User:P%40ss%3Aw@example.org:8443/a/c?q=1%202#frag%20ment");
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->username(), "User");
    EXPECT_EQ(url->password(), "P%40ss%3Aw");
    EXPECT_EQ(url->host(), "example.org");
    EXPECT_EQ(url->host_kind(), HostKind::domain);
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/a/c");
    EXPECT_EQ(url->query(), "q=1%202");
    EXPECT_EQ(url->fragment(), "frag%20ment");
}

TEST(UrlParse, HostsAsTheStandardWritesThem) {
    const struct {
        const char* input;
        const char* href;
        HostKind kind;
        std::uint16_t port;
    } cases[] = {
        {"http://example.org", "http://example.org/", HostKind::domain, 80},
        {"https://example.org:443/", "https://example.org/", HostKind::domain, 443},
        {"http://example.org:0443/", "http://example.org:443/", HostKind::domain, 443},
        {"https://[0:0:0:0:0:ffff:7f00:1]:8080/", "https://[::ffff:7f00:1]:8080/", HostKind::ipv6, 8080},
        {"http://[2001:DB8::1]", "http://[2001:db8::1]/", HostKind::ipv6, 80},
        {"http://0x7f.1/", "http://127.0.0.1/", HostKind::ipv4, 80},
        {"http://2130706433./", "http://127.0.0.1/", HostKind::ipv4, 80},
        {"https://B\xC3\xBC"
         "cher.example/",
         "https://xn--bcher-kva.example/", HostKind::domain, 443},
        {"https://example.org?", "https://example.org/?", HostKind::domain, 443},
        {"http:\\\\example.org\\a\\..\\b", "http://example.org/b", HostKind::domain, 80},
    };
    for (const auto& c : cases) {
        const auto url = Url::parse(c.input);
        ASSERT_TRUE(url.has_value()) << c.input << ": " << message(url.error());
        EXPECT_EQ(url->href(), c.href) << c.input;
        EXPECT_EQ(url->host_kind(), c.kind) << c.input;
        EXPECT_EQ(url->port_or_default(), c.port) << c.input;
    }
}

TEST(UrlParse, EmptyQueryAndFragmentAreKept) {
    const auto url = Url::parse("http://a/?#");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->href(), "http://a/?#");
    EXPECT_EQ(url->query(), "");
    EXPECT_EQ(url->fragment(), "");
    const auto none = Url::parse("http://a/");
    EXPECT_FALSE(none->query().has_value());
    EXPECT_FALSE(none->fragment().has_value());
}

TEST(UrlPrinting, PasswordMaskedAndCredentialsDropped) {
    const struct {
        const char* input;
        const char* masked;
        const char* bare;
    } cases[] = {
        {"https://user:secret@example.org/p?q#f", "https://user:***@example.org/p?q#f", "https://example.org/p?q#f"},
        {"https://user@example.org/", "https://user@example.org/", "https://example.org/"},
        {"https://:secret@example.org/", "https://:***@example.org/", "https://example.org/"},
        {"https://user:@example.org/", "https://user@example.org/", "https://example.org/"},
        {"http://example.org:81/", "http://example.org:81/", "http://example.org:81/"},
    };
    for (const auto& c : cases) {
        const auto url = Url::parse(c.input);
        ASSERT_TRUE(url.has_value()) << c.input;
        EXPECT_EQ(url->href_masked_password(), c.masked) << c.input;
        EXPECT_EQ(url->href_without_credentials(), c.bare) << c.input;
    }
    // The masked form is for showing; the request still carries the password.
    EXPECT_EQ(Url::parse("https://u:secret@h/")->href(), "https://u:secret@h/");
    EXPECT_TRUE(Url::parse("https://u@h/")->has_credentials());
    EXPECT_FALSE(Url::parse("https://@h/")->has_credentials());
}

TEST(UrlResolve, LocationValues) {
    const auto base = Url::parse("https://user:pw@example.org:8443/a/b/c?q#f");
    ASSERT_TRUE(base.has_value());
    const struct {
        const char* location;
        const char* href;
    } cases[] = {
        {"d", "https://user:pw@example.org:8443/a/b/d"},       {"../d?x", "https://user:pw@example.org:8443/a/d?x"},
        {"/d", "https://user:pw@example.org:8443/d"},          {"?x", "https://user:pw@example.org:8443/a/b/c?x"},
        {"#g", "https://user:pw@example.org:8443/a/b/c?q#g"},  {"", "https://user:pw@example.org:8443/a/b/c?q"},
        {"//other.example/x", "https://other.example/x"},      {"http://other.example", "http://other.example/"},
        {"https:d", "https://user:pw@example.org:8443/a/b/d"}, {"http:d", "http://d/"},
    };
    for (const auto& c : cases) {
        const auto url = Url::parse(c.location, *base);
        ASSERT_TRUE(url.has_value()) << c.location << ": " << message(url.error());
        EXPECT_EQ(url->href(), c.href) << c.location;
    }
}

TEST(UrlResolve, LocationOutsideHttpIsRefused) {
    const auto base = Url::parse("http://example.org/");
    for (const char* location : {"ftp://example.org/", "file:///etc/passwd", "javascript:alert(1)", "data:text/plain,x",
                                 "mailto:a@example.org", "ws://example.org/"}) {
        const auto url = Url::parse(location, *base);
        ASSERT_FALSE(url.has_value()) << location;
        EXPECT_EQ(url.error(), UrlError::unsupported_scheme) << location;
    }
    const auto bad_host = Url::parse("//exa mple/", *base);
    ASSERT_FALSE(bad_host.has_value());
    EXPECT_EQ(message(bad_host.error()), "invalid domain character");
}

TEST(UrlOrigin, ComparesSchemeHostAndPort) {
    const auto a = Url::parse("https://user:pw@Example.org:443/x");
    const auto b = Url::parse("https://example.org/y?z");
    const auto c = Url::parse("http://example.org/");
    const auto d = Url::parse("https://example.org:8443/");
    EXPECT_EQ(a->origin(), b->origin());
    EXPECT_NE(a->origin(), c->origin());
    EXPECT_NE(a->origin(), d->origin());
    EXPECT_EQ(d->origin().port, 8443);
    EXPECT_EQ(a->origin().host, "example.org");
}

TEST(UrlParse, BytesThatAreNotUtf8AreEncodedAsReplacementCharacters) {
    const auto url = Url::parse("http://a/\xFF?\xC3");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->href(), "http://a/%EF%BF%BD?%EF%BF%BD");
}

TEST(UrlParse, EmptyViewWithoutData) {
    EXPECT_FALSE(Url::parse(std::string_view()).has_value());
    const auto relative = Url::parse(std::string_view(), *Url::parse("http://a/b#c"));
    ASSERT_TRUE(relative.has_value());
    EXPECT_EQ(relative->href(), "http://a/b");
}

TEST(UrlParse, OneReplacementPerMaximalIllFormedSubsequence) {
    // As every decoder counts them; tabs and newlines go after decoding.
    const char* const R = "%EF%BF%BD";
    const std::pair<std::string, std::string> cases[] = {
        {"http://x/\xE2\x82z", std::string("http://x/") + R + "z"},
        {"http://x/\xF0\x9F\x98", std::string("http://x/") + R},
        {"http://x/\xE2\x82\xE2\x82\xAC", std::string("http://x/") + R + "%E2%82%AC"},
        {"http://x/\xC0\xAF", std::string("http://x/") + R + R},          // an overlong form is no subsequence
        {"http://x/\xED\xA0\x80", std::string("http://x/") + R + R + R},  // nor a surrogate
        {"http://x/\xE2\t\x82", std::string("http://x/") + R + R},
        {"http://x/?\xF4\x8F\xBFz#\x80\x80", std::string("http://x/?") + R + "z#" + R + R},
    };
    for (const auto& [input, href] : cases) {
        const auto url = Url::parse(input);
        ASSERT_TRUE(url.has_value()) << input;
        EXPECT_EQ(url->href(), href) << input;
    }
}

TEST(UrlParse, ValueSemantics) {
    auto url = Url::parse("http://a/b?c#d");
    ASSERT_TRUE(url.has_value());
    const Url copy = *url;
    *url = *Url::parse("https://other/");
    EXPECT_EQ(copy.href(), "http://a/b?c#d");
    EXPECT_EQ(copy.path(), "/b");
    EXPECT_EQ(copy.query(), "c");
    EXPECT_EQ(url->host(), "other");
}

// Random inputs built from the pieces the parser treats specially: a parsed
// URL must reparse to itself, and its components must put its href together.
TEST(UrlParse, SerialisationIsStableOnRandomInputs) {
    const std::string pieces[] = {"http:",
                                  "https:",
                                  "HTTP:",
                                  "//",
                                  "/",
                                  "\\",
                                  "?",
                                  "#",
                                  "@",
                                  ":",
                                  "[",
                                  "]",
                                  "::",
                                  "1",
                                  "0x",
                                  "255",
                                  ".",
                                  "..",
                                  "%2e",
                                  "%",
                                  "%41",
                                  "%zz",
                                  "a",
                                  "B",
                                  "xn--",
                                  "\xC3\x9F",
                                  "\xE2\x80\x8D",
                                  "\xFF",
                                  " ",
                                  "\t",
                                  "\n",
                                  "80",
                                  "443",
                                  "65536",
                                  "ffff",
                                  "1.2.3.4",
                                  "\xEF\xBC\x8E",
                                  "\xD9\x8A",
                                  "\xE1\x82\xA0",
                                  std::string(1, '\0'),
                                  "\x7F",
                                  "'",
                                  "\"",
                                  "<",
                                  "^",
                                  "|",
                                  "{",
                                  "~"};
    const auto base = Url::parse("https://u:p@example.org:8443/a/b?q#f");
    std::mt19937 random(20261215);
    int parsed = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string input;
        for (auto n = random() % 12; n > 0; --n) input += pieces[random() % std::size(pieces)];
        for (const bool relative : {false, true}) {
            const auto url = relative ? Url::parse(input, *base) : Url::parse(input);
            if (!url) continue;
            ++parsed;
            const auto again = Url::parse(url->href());
            ASSERT_TRUE(again.has_value()) << input;
            ASSERT_EQ(again->href(), url->href()) << input;

            std::string rebuilt = std::string(url->scheme()) + "://";
            if (url->has_credentials()) {
                rebuilt += url->username();
                if (!url->password().empty()) rebuilt += ":" + std::string(url->password());
                rebuilt += "@";
            }
            rebuilt += url->host();
            if (url->port()) rebuilt += ":" + std::to_string(*url->port());
            rebuilt += url->path();
            if (url->query()) rebuilt += "?" + std::string(*url->query());
            if (url->fragment()) rebuilt += "#" + std::string(*url->fragment());
            ASSERT_EQ(rebuilt, url->href()) << input;
        }
    }
    EXPECT_GT(parsed, 10000);
}

}  // namespace
}  // namespace sondo
