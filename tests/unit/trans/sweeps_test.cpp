#include <gtest/gtest.h>

#include "TransitionHarness.h"

namespace qs::test {
namespace {

using Sweeps = TransitionHarness;

// The white part of a frame over a black old picture, as its bounding rectangle.
Rect WhiteBounds(const Bitmap32& b) {
    Rect r{b.Width(), b.Height(), 0, 0};
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (b.Pixel(x, y) == kWhite) r = {std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, x + 1),
                                              std::max(r.Bottom, y + 1)};
    return r;
}

TEST_F(Sweeps, InsideOutStartsLeftOfTheCentreAndTurnsDown) {
    // 80 x 60, s = 40: blocks of 10 x 8 moving ceil(60 / 10) = 6 a frame, starting at (30, 22).
    BitmapSurface target(Solid(80, 60, kBlack));
    Play(target, Solid(80, 60, kWhite), 101, 40);
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(WhiteBounds(frames[0]), (Rect{30, 22, 40, 30}));
    // The second move reaches xmax = 40 and turns: the block stops at x = 40 and heads down.
    EXPECT_EQ(WhiteBounds(frames[1]), (Rect{30, 22, 46, 30}));
    EXPECT_EQ(WhiteBounds(frames[2]), (Rect{30, 22, 50, 30}));
    EXPECT_EQ(frames[3].Pixel(40, 30), kWhite);
}

TEST_F(Sweeps, OutsideInStartsAtTheTopLeftCorner) {
    BitmapSurface target(Solid(80, 60, kBlack));
    const Bitmap32 picture = Solid(80, 60, kWhite);
    Play(target, picture, 102, 40);
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(WhiteBounds(frames[0]), (Rect{0, 0, 10, 8}));
    EXPECT_EQ(WhiteBounds(frames[1]), (Rect{0, 0, 16, 8}));
    EXPECT_EQ(target.Pixels(), picture);
}

TEST_F(Sweeps, SkipEndsWithTheFullPicture) {
    BitmapSurface target(Solid(80, 60, kBlack));
    const Bitmap32 picture = Solid(80, 60, kWhite);
    onFrame = [](int frame) {
        if (frame == 3) TransitionSkip = true;
    };
    Play(target, picture, 101, 40, 1);
    EXPECT_LE(frames.size(), 4u);
    EXPECT_EQ(target.Pixels(), picture);
}

}  // namespace
}  // namespace qs::test
