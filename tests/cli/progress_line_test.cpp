#include "cli/progress_line.hpp"

#include <gtest/gtest.h>

namespace sondo {
namespace {

using namespace std::chrono_literals;

TEST(ProgressLine, CountsRateAndTimeLeft) {
    const struct {
        std::size_t done, total, failures;
        ProgressLine::Clock::duration elapsed;
        const char* expected;
    } cases[] = {
        {0, 10, 0, 0s, "0/10 done, 0 ok, 0 failed, 0/s"},
        {50, 200, 5, 10s, "50/200 done, 45 ok, 5 failed, 5/s, 0:30 left"},
        {100, 100, 0, 4s, "100/100 done, 100 ok, 0 failed, 25/s"},
        {1, 7201, 1, 1s, "1/7201 done, 0 ok, 1 failed, 1/s, 120:00 left"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgressLine::text(c.done, c.total, c.failures, c.elapsed), c.expected);
    }
}

}  // namespace
}  // namespace sondo
