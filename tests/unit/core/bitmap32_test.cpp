#include <gtest/gtest.h>

#include <vector>

#include "core/Bitmap32.h"
#include "core/Raster.h"

namespace qs {
namespace {

// A bitmap over memory owned elsewhere (a screen shared with the compositor) draws there, and
// nothing made from it keeps pointing there.
TEST(Bitmap32Over, DrawsIntoTheMemoryAndCopiesOwnTheirPixels) {
    std::vector<uint32_t> memory(4 * 3, 0xFF000000u);
    Bitmap32 over = Bitmap32::Over(memory.data(), 4, 3);
    EXPECT_TRUE(over.IsOverForeignMemory());
    EXPECT_EQ(over.Pixel(3, 2), 0xFF000000u);  // what the memory held stays

    FillRect(over, {1, 1, 3, 2}, 0xFF102030u);
    EXPECT_EQ(memory[1 * 4 + 1], 0xFF102030u);
    EXPECT_EQ(memory[1 * 4 + 2], 0xFF102030u);
    EXPECT_EQ(memory[0], 0xFF000000u);

    Bitmap32 copy = over;
    EXPECT_FALSE(copy.IsOverForeignMemory());
    EXPECT_TRUE(copy == over);
    copy.SetPixel(0, 0, 0xFFFFFFFFu);
    EXPECT_EQ(memory[0], 0xFF000000u);
    EXPECT_FALSE(copy == over);

    // A copy into it stays in the memory while it fits; a move carries the memory along.
    Bitmap32 small(2, 2);
    small.SetPixel(1, 1, 0xFF00FF00u);
    over = small;
    EXPECT_TRUE(over.IsOverForeignMemory());
    EXPECT_EQ(memory[3], 0xFF00FF00u);
    Bitmap32 moved = std::move(over);
    EXPECT_TRUE(moved.IsOverForeignMemory());
    EXPECT_TRUE(over.IsEmpty());

    // Larger than the memory: the bitmap leaves it, which keeps what it had.
    moved.SetSize(5, 5);
    EXPECT_FALSE(moved.IsOverForeignMemory());
    EXPECT_EQ(moved.Pixel(4, 4), 0u);
    EXPECT_EQ(memory[3], 0xFF00FF00u);
    // Smaller: cleared in place.
    Bitmap32 again = Bitmap32::Over(memory.data(), 4, 3);
    again.SetSize(2, 2);
    EXPECT_TRUE(again.IsOverForeignMemory());
    EXPECT_EQ(memory[3], 0u);
}

TEST(Bitmap32Over, RefusesAMissingMemoryOrASizeOutOfRange) {
    EXPECT_THROW(Bitmap32::Over(nullptr, 2, 2), std::invalid_argument);
    uint32_t pixel = 0;
    EXPECT_THROW(Bitmap32::Over(&pixel, -1, 1), std::length_error);
    EXPECT_THROW(Bitmap32::Over(&pixel, Bitmap32::kMaxSide + 1, 1), std::length_error);
    EXPECT_TRUE(Bitmap32::Over(nullptr, 0, 5).IsEmpty());
}

}  // namespace
}  // namespace qs
