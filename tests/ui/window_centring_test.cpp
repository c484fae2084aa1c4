/*
 * Checks where centred_window_position puts a window on its monitor, and when it gives no position
 * at all. On each axis the answer is half the difference between the monitor's and the window's
 * size.
 */
#include "ui/window_centring.hpp"

#include <gtest/gtest.h>

namespace sondo {
namespace {

// A position and a size. Only the size counts: (1920 - 960) / 2 = 480 and (1080 - 630) / 2 = 225.
constexpr Rect kWindow{{10, 20}, {960, 630}};

TEST(CentredWindowPosition, CentresTheOuterRectangleOnTheMonitor) {
    const auto position = centred_window_position({kWindow, Extent{1920, 1080}});
    ASSERT_TRUE(position);
    EXPECT_FLOAT_EQ(position->x, 480);
    EXPECT_FLOAT_EQ(position->y, 225);
}

TEST(CentredWindowPosition, AWindowLargerThanItsMonitorGoesNegative) {
    const auto position = centred_window_position({kWindow, Extent{800, 600}});
    ASSERT_TRUE(position);
    EXPECT_FLOAT_EQ(position->x, -80);
    EXPECT_FLOAT_EQ(position->y, -15);
}

TEST(CentredWindowPosition, NothingWithoutBothSizesOrOnATinyMonitor) {
    const WindowGeometry no_move[] = {
        {std::nullopt, Extent{1920, 1080}},
        {kWindow, std::nullopt},
        {std::nullopt, std::nullopt},
        {kWindow, Extent{1, 1080}},
        {kWindow, Extent{1920, 1}},
        {kWindow, Extent{0.5F, 0.5F}},
        {kWindow, Extent{0, 0}},
        {kWindow, Extent{-1920, 1080}},
    };
    for (const WindowGeometry& geometry : no_move) EXPECT_FALSE(centred_window_position(geometry));
    // Both sides must be greater than 1: 1 itself is refused, 1.5 is enough.
    EXPECT_TRUE(centred_window_position({kWindow, Extent{1.5F, 1.5F}}));
}

}  // namespace
}  // namespace sondo
