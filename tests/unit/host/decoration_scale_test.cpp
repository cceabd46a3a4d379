/*
 * Pins the decoration scale to window width over screen width, 320 / 1024 = 0.3125, capped at 1.0
 * and also 1.0 when either width is 0.
 */
#include <gtest/gtest.h>

#include "host/RunLoopShow.h"

namespace qs {
namespace {

TEST(DecorationScaleFor, WindowNarrowerThanTheScreenScalesByTheWidths) {
    struct Case {
        int window, screen;
        double scale;
    };
    const Case cases[] = {
        {320, 1024, 0.3125}, {1024, 1024, 1.0}, {1920, 1024, 1.0}, {960, 1920, 0.5}, {0, 1024, 1.0}, {320, 0, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(DecorationScaleFor(c.window, c.screen), c.scale) << c.window << " on " << c.screen;
}

}  // namespace
}  // namespace qs
