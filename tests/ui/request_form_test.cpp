#include "ui/request_form.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sondo {
namespace {

std::vector<std::string> targets_of(const std::string& url_text, bool all_on) {
    AppState state;
    state.url_text = url_text;
    state.all_on = all_on;
    std::vector<std::string> targets;
    for (const RequestOptions& options : build_requests(state)) targets.push_back(options.url);
    return targets;
}

TEST(BuildRequests, AllAddsTheWwwVariantOfAHostWithOneDot) {
    using Targets = std::vector<std::string>;
    EXPECT_EQ(targets_of("example.com", true), (Targets{"example.com", "www.example.com"}));
    EXPECT_EQ(targets_of("example.com/a", true), (Targets{"example.com/a", "www.example.com/a"}));
    EXPECT_EQ(targets_of("www.com", true), (Targets{"www.com", "www.www.com"}));
    EXPECT_EQ(targets_of("www.example.com", true), (Targets{"www.example.com"}));
    EXPECT_EQ(targets_of("localhost", true), (Targets{"localhost"}));
    EXPECT_EQ(targets_of("192.168.0.1", true), (Targets{"192.168.0.1"}));
    EXPECT_EQ(targets_of("example.com", false), (Targets{"example.com"}));
    EXPECT_EQ(targets_of("", false), (Targets{""}));  // sent as it is; the batch reports the failure
}

TEST(BuildRequests, RecordsCarryTheSwitchesAndNoTimeoutOrBody) {
    AppState state;
    state.url_text = "example.com";
    state.all_on = true;
    state.ssl_on = false;
    state.post_on = true;
    state.redirect_on = true;
    state.trace_on = true;
    const std::vector<RequestOptions> requests = build_requests(state);
    ASSERT_EQ(requests.size(), 2U);
    for (const RequestOptions& options : requests) {
        EXPECT_FALSE(options.timeout);
        EXPECT_FALSE(options.data);
        EXPECT_FALSE(options.use_tls);
        EXPECT_TRUE(options.is_post);
        EXPECT_TRUE(options.follow_redirects);
        EXPECT_TRUE(options.record_trace);
    }
    state.trace_on = false;
    EXPECT_FALSE(build_requests(state).front().record_trace);
}

TEST(StartRequest, DoesNothingWhileABatchRuns) {
    AppState state;
    state.loading = true;
    state.result_text = "Requesting...";
    state.url_text = "example.com";
    start_request(state);
    EXPECT_TRUE(state.loading);
    EXPECT_EQ(state.result_text, "Requesting...");
    EXPECT_FALSE(state.result_receiver);  // no second channel
}

}  // namespace
}  // namespace sondo
