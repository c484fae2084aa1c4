// The plain-value parts: status texts, the header rule, error texts and the
// redirect rewrite.

#include <gtest/gtest.h>

#include "engine/inspection_result.hpp"
#include "http_client/http_messages.hpp"
#include "http_client/redirect_policy.hpp"

namespace sondo {
namespace {

TEST(StatusText, TableAndUnknownCodes) {
    const std::pair<std::uint16_t, const char*> cases[] = {
        {100, "100 Continue"},
        {200, "200 OK"},
        {203, "203 Non Authoritative Information"},
        {226, "226 IM Used"},
        {308, "308 Permanent Redirect"},
        {418, "418 I'm a teapot"},
        {451, "451 Unavailable For Legal Reasons"},
        {511, "511 Network Authentication Required"},
        {306, "306 <unknown status code>"},
        {425, "425 <unknown status code>"},
        {440, "440 <unknown status code>"},
        {509, "509 <unknown status code>"},
        {0, "0 <unknown status code>"},
        {999, "999 <unknown status code>"},
        {65535, "65535 <unknown status code>"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(make_status_text(code), text) << code;
}

TEST(StatusText, ExactlySixtyCodesHavePhrases) {
    int with_phrase = 0;
    for (int code = 0; code <= 65535; ++code) {
        if (!reason_phrase(static_cast<std::uint16_t>(code)).empty()) ++with_phrase;
    }
    EXPECT_EQ(with_phrase, 60);
}

TEST(StoreHeader, LastOccurrenceWinsAndOnlyVisibleAsciiAndTabSurvive) {
    std::unordered_map<std::string, std::string> headers;
    store_header(headers, "set-cookie", "a=1");
    store_header(headers, "set-cookie", "b=2");
    store_header(headers, "x-tab", "a\tb");
    store_header(headers, "x-latin", "caf\xc3\xa9");
    store_header(headers, "x-del", "a\x7f");
    store_header(headers, "x-late", "plain");
    store_header(headers, "x-late", "caf\xe9");
    store_header(headers, "x-empty", "");
    EXPECT_EQ(headers.at("set-cookie"), "b=2");
    EXPECT_EQ(headers.at("x-tab"), "a\tb");
    EXPECT_EQ(headers.at("x-latin"), "");
    EXPECT_EQ(headers.at("x-del"), "");
    EXPECT_EQ(headers.at("x-late"), "");
    EXPECT_EQ(headers.at("x-empty"), "");
    EXPECT_EQ(headers.size(), 6u);
}

TEST(HttpErrorText, ComposedFromPhraseUrlAndCause) {
    const std::pair<HttpError, const char*> cases[] = {
        {{HttpErrorKind::request, "http://h/", "operation timed out"},
         "error sending request for url (http://h/): operation timed out"},
        {{HttpErrorKind::redirect, "http://h/a", "too many redirects"},
         "error following redirect for url (http://h/a): too many redirects"},
        {{HttpErrorKind::body, std::nullopt, "operation timed out"},
         "request or response body error: operation timed out"},
        {{HttpErrorKind::builder, "http://h/", std::nullopt}, "builder error for url (http://h/)"},
        {{HttpErrorKind::decode, std::nullopt, std::nullopt}, "error decoding response body"},
        {{HttpErrorKind::upgrade, std::nullopt, std::nullopt}, "error upgrading connection"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.message(), text);
}

TEST(RedirectPolicy, MethodAndBodyAfterEachStatus) {
    struct Case {
        std::uint16_t status;
        HttpMethod method;
        HttpMethod expected_method;
        bool body_kept;
    };
    const Case cases[] = {
        {301, HttpMethod::post, HttpMethod::get, false}, {302, HttpMethod::post, HttpMethod::get, false},
        {303, HttpMethod::post, HttpMethod::get, false}, {307, HttpMethod::post, HttpMethod::post, true},
        {308, HttpMethod::post, HttpMethod::post, true}, {301, HttpMethod::get, HttpMethod::get, true},
        {302, HttpMethod::get, HttpMethod::get, true},   {303, HttpMethod::get, HttpMethod::get, false},
        {307, HttpMethod::get, HttpMethod::get, true},
    };
    for (const auto& c : cases) {
        HttpMethod method = c.method;
        std::optional<std::string> body = "data";
        rewrite_for_redirect(c.status, method, body);
        EXPECT_EQ(method, c.expected_method) << c.status;
        EXPECT_EQ(body.has_value(), c.body_kept) << c.status;
    }
    for (std::uint16_t code : {300, 304, 305, 306, 200, 404}) EXPECT_FALSE(is_redirect_status(code)) << code;
    for (std::uint16_t code : {301, 302, 303, 307, 308}) EXPECT_TRUE(is_redirect_status(code)) << code;
}

}  // namespace
}  // namespace sondo
