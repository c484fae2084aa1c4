#include "engine/batch_bound.hpp"

#include <gtest/gtest.h>

namespace sondo {
namespace {

TEST(BatchBound, StaysWithinTheOpenFiles) {
    const struct {
        std::size_t requested, requests;
        std::optional<std::size_t> open_files;
        std::size_t bound;
        bool notice;
    } cases[] = {
        {1000, 5000, std::nullopt, 1000, false},  // no limit
        {1000, 5000, 1048576, 1000, false},       // a raised limit
        {1000, 5000, 1024, 165, true},            // (1024 - 32) / 6
        {1000, 100, 1024, 100, false},            // fewer requests than fit
        {4294967297, 3, std::nullopt, 3, false},  // never above the requests
        {4294967297, 3000, 1024, 165, true},     {10, 5000, 64, 5, true}, {10, 5000, 8, 1, true},  // never below one
    };
    for (const auto& c : cases) {
        const BatchBound bound = bound_within_open_files(c.requested, c.requests, c.open_files);
        EXPECT_EQ(bound.bound, c.bound) << c.requested << " " << c.requests;
        EXPECT_EQ(bound.notice.has_value(), c.notice) << c.requested << " " << c.requests;
    }
    EXPECT_EQ(bound_within_open_files(1000, 5000, 1024).notice,
              "Warning: concurrency lowered from 1000 to 165 to stay within the limit of 1024 open files\n");
}

}  // namespace
}  // namespace sondo
