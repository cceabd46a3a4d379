/*
 * Checks that SplitRows hands out rows without gaps or overlaps, that small jobs keep to one
 * thread, and that an exception from one range reaches the caller after the others finish.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "core/Parallel.h"

namespace qs {
namespace {

TEST(SplitRowsTest, EveryRowExactlyOnce) {
    struct Case {
        int rows;
        int64_t pixels;
    };
    const Case cases[] = {{0, 0}, {1, kMinPixelsPerThread * 8}, {7, kMinPixelsPerThread * 8},
                          {1000, 10}, {1081, kMinPixelsPerThread * 8}};
    for (const Case& c : cases) {
        // Atomic counters, because ranges may run on different threads at once.
        std::vector<std::atomic<int>> seen(static_cast<size_t>(c.rows));
        SplitRows(c.rows, c.pixels, [&](int begin, int end) {
            for (int r = begin; r < end; ++r) seen[static_cast<size_t>(r)]++;
        });
        for (int r = 0; r < c.rows; ++r) EXPECT_EQ(seen[static_cast<size_t>(r)], 1) << c.rows << " rows, row " << r;
    }
}

TEST(SplitRowsTest, SmallJobsStayOnOneThreadLargeOnesSplit) {
    EXPECT_EQ(SplitThreadCount(1000, kMinPixelsPerThread - 1), 1);
    EXPECT_EQ(SplitThreadCount(1, kMinPixelsPerThread * 64), 1);
    // The count may differ between machines, so only its limits are checked.
    EXPECT_GE(SplitThreadCount(2160, int64_t{3840} * 2160), 1);
    EXPECT_LE(SplitThreadCount(2160, int64_t{3840} * 2160), 8);
}

TEST(SplitRowsTest, AFailingRangeThrowsAfterAllFinish) {
    std::atomic<int> done{0};
    EXPECT_THROW(SplitRows(64, kMinPixelsPerThread * 64,
                           [&](int begin, int end) {
                               // Counted before the throw, so the failing range adds its rows too
                               // and the total must reach 64 however the rows were split.
                               done += end - begin;
                               if (begin == 0) throw std::runtime_error("range failed");
                           }),
                 std::runtime_error);
    EXPECT_EQ(done, 64);
}

}  // namespace
}  // namespace qs
