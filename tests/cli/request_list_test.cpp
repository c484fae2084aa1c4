#include "cli/request_list.hpp"

#include <gtest/gtest.h>

namespace sondo {
namespace {

struct Target {
    std::string url;
    bool use_tls;
    friend bool operator==(const Target&, const Target&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Target& t) {
        return os << t.url << (t.use_tls ? " (tls)" : " (plain)");
    }
};

std::vector<Target> targets(const std::vector<RequestOptions>& list) {
    std::vector<Target> out;
    for (const auto& options : list) out.push_back({options.url, options.use_tls});
    return out;
}

TEST(RequestRunList, TlsPreferenceAndSchemes) {
    Cli values;
    values.urls = {"a.example", " http://b.example ", "https://c.example/x"};
    EXPECT_EQ(targets(request_run_list(values)),
              (std::vector<Target>{{"a.example", true}, {"b.example", false}, {"c.example/x", true}}));
    values.no_ssl = true;
    EXPECT_EQ(targets(request_run_list(values)),
              (std::vector<Target>{{"a.example", false}, {"b.example", false}, {"c.example/x", true}}));
    values.ssl = true;  // --ssl wins over --no-ssl
    EXPECT_EQ(targets(request_run_list(values)),
              (std::vector<Target>{{"a.example", true}, {"b.example", false}, {"c.example/x", true}}));
}

TEST(RequestRunList, AllAddsTheVariantRightAfterItsUrl) {
    Cli values;
    values.all = true;
    values.no_ssl = true;
    values.urls = {"shop.example", "192.0.2.1", "a.b.example", "http://x.example:8080/p"};
    EXPECT_EQ(targets(request_run_list(values)), (std::vector<Target>{{"shop.example", false},
                                                                      {"www.shop.example", false},
                                                                      {"192.0.2.1", false},
                                                                      {"a.b.example", false},
                                                                      {"x.example:8080/p", false},
                                                                      {"www.x.example:8080/p", false}}));
}

TEST(RequestRunList, MethodBodyAndCommonOptions) {
    const struct {
        const char* method;
        std::optional<std::string> data;
        bool is_post;
    } cases[] = {
        {"GET", std::nullopt, false},
        {"post", std::nullopt, true},
        {"PoSt", std::nullopt, true},
        {"PUT", std::nullopt, false},
        {"GET", "a=1", true},
        {"POST ", std::nullopt, false},
        {"GET", "", true},
        {"po\xC5\xBFt", std::nullopt, true},  // U+017F LATIN SMALL LETTER LONG S upper-cases to "S"
    };
    for (const auto& c : cases) {
        Cli values;
        values.urls = {"a.example", "b.example"};
        values.method = c.method;
        values.data = c.data;
        values.timeout = 5;
        values.follow_redirects = true;
        for (const auto& options : request_run_list(values)) {
            EXPECT_EQ(options.is_post, c.is_post) << c.method;
            EXPECT_EQ(options.data, c.data);
            EXPECT_EQ(options.timeout, 5u);
            EXPECT_TRUE(options.follow_redirects);
        }
    }
}

TEST(BatchRunList, PlainGetsAndOnlyTheSchemeDecidesTls) {
    Batch batch;
    batch.all = true;
    batch.timeout = 3;
    // Lines 2 and 4 of the input held nothing.
    const std::vector<BatchUrl> urls{{"http://shop.example", 1}, {"sub.shop.example", 3}, {"www.shop.example", 5}};
    EXPECT_EQ(batch_request_count(urls, batch.all), 4u);
    auto source = batch_request_source(urls, batch);
    std::vector<RequestOptions> list;
    std::vector<std::pair<std::size_t, bool>> origins;
    while (auto planned = source()) {
        list.push_back(planned->options);
        origins.emplace_back(planned->position, planned->www_variant);
    }
    EXPECT_FALSE(source());
    EXPECT_EQ(targets(list), (std::vector<Target>{{"shop.example", false},
                                                  {"www.shop.example", false},
                                                  {"sub.shop.example", true},
                                                  {"www.shop.example", true}}));
    // Each record has its URL's input line; the variant shares it.
    EXPECT_EQ(origins, (std::vector<std::pair<std::size_t, bool>>{{1, false}, {1, true}, {3, false}, {5, false}}));
    for (const auto& options : list) {
        EXPECT_FALSE(options.is_post);
        EXPECT_FALSE(options.data);
        EXPECT_EQ(options.timeout, 3u);
        EXPECT_FALSE(options.follow_redirects);
    }
}

}  // namespace
}  // namespace sondo
