// The web-platform-tests URL data, read from tests/data/url:
// every urltestdata.json case a parser of http and https URLs must meet,
// every toascii.json case, and IdnaTestV2.json through the host parser.

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "web/url.hpp"

namespace sondo {
namespace {

// A lone surrogate escape becomes U+FFFD, as a browser's conversion of the
// string to USVString does before the parser sees it.
std::string replace_lone_surrogates(const std::string& json) {
    auto unit_at = [&json](std::size_t i) -> long {
        if (i + 6 > json.size() || json[i] != '\\' || json[i + 1] != 'u') return -1;
        return std::stol(json.substr(i + 2, 4), nullptr, 16);
    };
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        if (json[i] != '\\') {
            out += json[i];
            continue;
        }
        const long unit = unit_at(i);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const long next = unit_at(i + 6);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                out.append(json, i, 12);
                i += 11;
            } else {
                out += "\\ufffd";
                i += 5;
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            out += "\\ufffd";
            i += 5;
        } else {
            out.append(json, i, 2);  // the other escapes, an escaped backslash among them
            ++i;
        }
    }
    return out;
}

nlohmann::json load(const std::string& name) {
    const std::string path = std::string(SONDO_CONFORMANCE_DIR) + "/url/" + name;
    std::ifstream file(path);
    if (!file) ADD_FAILURE() << "cannot read " << path;
    const std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    auto json = nlohmann::json::parse(replace_lone_surrogates(content), nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) ADD_FAILURE() << "cannot parse " << path;
    return json;
}

// A string member, or empty when it is missing or null.
std::string text(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

bool is_http_scheme(std::string_view scheme) {
    std::string lower;
    for (char c : scheme) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "http" || lower == "https";
}

// The scheme of an input as the parser sees it (after trimming C0 controls
// and spaces, without tabs and newlines), or empty for a relative reference.
std::string scheme_of(std::string_view input) {
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
    std::string cleaned;
    for (char c : input) {
        if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
    }
    if (cleaned.empty() || !std::isalpha(static_cast<unsigned char>(cleaned[0]))) return {};
    std::size_t i = 1;
    while (i < cleaned.size() && (std::isalnum(static_cast<unsigned char>(cleaned[i])) || cleaned[i] == '+' ||
                                  cleaned[i] == '-' || cleaned[i] == '.')) {
        ++i;
    }
    return i < cleaned.size() && cleaned[i] == ':' ? cleaned.substr(0, i) : std::string();
}

// The URL API's getters, written from our components.
void expect_components(const Url& url, const nlohmann::json& expected, const std::string& name) {
    const std::string port = url.port() ? std::to_string(*url.port()) : "";
    const std::string query = url.query() && !url.query()->empty() ? "?" + std::string(*url.query()) : "";
    const std::string hash = url.fragment() && !url.fragment()->empty() ? "#" + std::string(*url.fragment()) : "";
    EXPECT_EQ(url.href(), text(expected, "href")) << name;
    EXPECT_EQ(std::string(url.scheme()) + ":", text(expected, "protocol")) << name;
    EXPECT_EQ(url.username(), text(expected, "username")) << name;
    EXPECT_EQ(url.password(), text(expected, "password")) << name;
    EXPECT_EQ(url.host(), text(expected, "hostname")) << name;
    EXPECT_EQ(std::string(url.host()) + (port.empty() ? "" : ":" + port), text(expected, "host")) << name;
    EXPECT_EQ(port, text(expected, "port")) << name;
    EXPECT_EQ(url.path(), text(expected, "pathname")) << name;
    EXPECT_EQ(query, text(expected, "search")) << name;
    EXPECT_EQ(hash, text(expected, "hash")) << name;
    if (expected.contains("origin")) {
        const UrlOrigin origin = url.origin();
        EXPECT_EQ(origin.scheme + "://" + origin.host + (origin.port ? ":" + std::to_string(*origin.port) : ""),
                  text(expected, "origin"))
            << name;
    }
}

TEST(UrlConformance, UrlTestData) {
    const nlohmann::json cases = load("urltestdata.json");
    int http_cases = 0, other_scheme_cases = 0;
    for (const auto& test : cases) {
        if (!test.is_object()) continue;
        const std::string input = text(test, "input");
        const std::string name = "input <" + input + "> base <" + text(test, "base") + ">";

        std::optional<Url> base;
        if (test.contains("base") && test["base"].is_string()) {
            auto parsed = Url::parse(text(test, "base"));
            if (!parsed) continue;  // a base this parser never builds (file:, about:, data: ...)
            base = *parsed;
        }
        const std::string scheme = scheme_of(input);
        const bool relative = scheme.empty() && base.has_value();
        if (!is_http_scheme(scheme) && !relative) {
            // Another scheme: refused, whatever the standard would make of it.
            if (scheme.empty()) continue;
            auto url = base ? Url::parse(input, *base) : Url::parse(input);
            ASSERT_FALSE(url.has_value()) << name;
            EXPECT_EQ(url.error(), UrlError::unsupported_scheme) << name;
            ++other_scheme_cases;
            continue;
        }

        ++http_cases;
        auto url = base ? Url::parse(input, *base) : Url::parse(input);
        if (test.contains("failure")) {
            EXPECT_FALSE(url.has_value()) << name << " gave " << (url ? url->href() : "");
            continue;
        }
        const bool expected_http = is_http_scheme(scheme_of(text(test, "href")));
        if (!expected_http) {
            ASSERT_FALSE(url.has_value()) << name;
            EXPECT_EQ(url.error(), UrlError::unsupported_scheme) << name;
            continue;
        }
        ASSERT_TRUE(url.has_value()) << name << ": " << message(url.error());
        expect_components(*url, test, name);
    }
    std::cout << "urltestdata.json: " << http_cases << " http(s) cases run, " << other_scheme_cases
              << " other-scheme inputs refused\n";
    EXPECT_GT(http_cases, 400);
}

// Both host files are run as the web-platform-tests run them: "https://"
// + input + "/x", with the characters that would end the host escaped.
std::string host_test_url(std::string_view input) {
    std::string url = "https://";
    for (char c : input) {
        switch (c) {
            case ':': url += "%3A"; break;
            case '/': url += "%2F"; break;
            case '?': url += "%3F"; break;
            case '#': url += "%23"; break;
            case '\\': url += "%5C"; break;
            default: url += c;
        }
    }
    return url + "/x";
}

// Returns true when the case passed.
bool check_host_case(const nlohmann::json& test, std::string_view url_text, std::string* why) {
    auto url = Url::parse(url_text);
    if (!test.contains("output") || test["output"].is_null()) {
        if (url) *why = "parsed as " + std::string(url->href());
        return !url;
    }
    const std::string output = text(test, "output");
    if (!url) {
        *why = std::string("failed: ") + std::string(message(url.error()));
        return false;
    }
    if (url->href() != "https://" + output + "/x" || url->host() != output || url->path() != "/x") {
        *why = "gave " + std::string(url->href());
        return false;
    }
    return true;
}

TEST(UrlConformance, ToAscii) {
    const nlohmann::json cases = load("toascii.json");
    int run = 0;
    for (const auto& test : cases) {
        if (!test.is_object()) continue;
        const std::string input = text(test, "input");
        std::string why;
        // toascii.json passes its inputs unescaped.
        EXPECT_TRUE(check_host_case(test, "https://" + input + "/x", &why)) << input << ": " << why;
        ++run;
    }
    std::cout << "toascii.json: " << run << " cases run\n";
    EXPECT_GT(run, 80);
}

// Cases whose expected result needs a newer Unicode than ICU 72 (Unicode
// 15.0) carries. Mappings that changed later are made up by the parser's
// overlay table; characters assigned later are unknown to ICU, which
// disallows them. Each case below holds one of CJK Extension J (Unicode 17).
const std::set<std::string>& newer_unicode_cases() {
    static const std::set<std::string> cases = {
        "\U00032931"
        "20.\u97F3.\uA866"
        "1.",  // U+32931
        "\U00032B9A"
        "9\uA369\u17D3.ss",  // U+32B9A
        "\U00032B9A"
        "9\uA369\u17D3.SS",  // U+32B9A
    };
    return cases;
}

TEST(UrlConformance, IdnaTestV2) {
    const nlohmann::json cases = load("IdnaTestV2.json");
    int run = 0, excluded = 0;
    for (const auto& test : cases) {
        if (!test.is_object()) continue;
        const std::string input = text(test, "input");
        if (input.empty()) continue;  // no host to put in a URL
        ++run;
        std::string why;
        const bool passed = check_host_case(test, host_test_url(input), &why);
        if (newer_unicode_cases().contains(input)) {
            ++excluded;
            continue;
        }
        EXPECT_TRUE(passed) << "ToASCII(" << nlohmann::json(input).dump() << ") " << text(test, "comment") << ": "
                            << why;
    }
    std::cout << "IdnaTestV2.json: " << run << " cases run, " << excluded
              << " excluded for needing a newer Unicode than ICU's\n";
    EXPECT_EQ(excluded, static_cast<int>(newer_unicode_cases().size()));
}

}  // namespace
}  // namespace sondo
