#include <gtest/gtest.h>

#include "FrameCount.h"
#include "TransitionHarness.h"
#include "trans/EffectSelection.h"

namespace qs::test {
namespace {

TEST_P(FrameCounts, RandomPatternsAndSweeps) {
    const FrameCountCase& c = GetParam();
    PlayedCount played = CountFrames(c.Effect, c.Width, c.Height, c.Steps);
    EXPECT_EQ(played.Frames, c.Frames);
    EXPECT_TRUE(played.EndsWithPicture);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameCounts,
    ::testing::Values(FrameCountCase{96, 40, 30, 40, 30},     // min(s, H) lines
                      FrameCountCase{97, 40, 30, 40, 40},     // min(s, W) lines
                      FrameCountCase{98, 800, 600, 40, 43},   // 41 x 41 cells, 40 a frame
                      FrameCountCase{99, 800, 600, 40, 43},   // d = min(40, 75)
                      FrameCountCase{99, 64, 48, 40, 13},     // d = 6: 49 cells, 4 a frame
                      FrameCountCase{100, 40, 30, 8, 121},    // 11 x 11 ellipses, one a frame
                      FrameCountCase{100, 40, 30, 4, 64},     // stopped by the s x s x s cap
                      FrameCountCase{101, 800, 600, 40, 98},  // blocks of 100 x 75 moving 60 a frame
                      FrameCountCase{102, 800, 600, 40, 102}));

using RandomPatterns = TransitionHarness;

struct CoverCase {
    int Effect, Width, Height, Steps;
};

class RandomCover : public TransitionHarness, public ::testing::WithParamInterface<CoverCase> {};

// Old black, new white: by its last frame every pattern has uncovered the whole picture, and each
// frame only adds white.
TEST_P(RandomCover, LastFrameShowsTheWholePicture) {
    const CoverCase& c = GetParam();
    BitmapSurface target(Solid(c.Width, c.Height, kBlack));
    const Bitmap32 picture = Solid(c.Width, c.Height, kWhite);
    Play(target, picture, c.Effect, c.Steps);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back(), picture) << EffectName(c.Effect) << " " << c.Width << "x" << c.Height;
    for (size_t f = 1; f < frames.size(); ++f)
        for (int y = 0; y < c.Height; ++y)
            for (int x = 0; x < c.Width; ++x)
                ASSERT_TRUE(frames[f - 1].Pixel(x, y) != kWhite || frames[f].Pixel(x, y) == kWhite) << f;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RandomCover,
    ::testing::Values(CoverCase{96, 61, 47, 16}, CoverCase{97, 61, 47, 16}, CoverCase{98, 61, 47, 16},
                      CoverCase{99, 61, 47, 16}, CoverCase{100, 61, 47, 16},
                      // Odd sizes where the grid does not divide the picture evenly.
                      CoverCase{98, 37, 23, 40}, CoverCase{99, 37, 23, 40}, CoverCase{100, 13, 11, 8},
                      // Fewer rows than steps, and pictures too low for a grid (d would be 0).
                      CoverCase{96, 9, 5, 40}, CoverCase{98, 9, 3, 8}, CoverCase{99, 9, 7, 8}));

TEST_F(RandomPatterns, LinesComeOneAFrameInARandomOrder) {
    // 8 rows of one pixel each: each frame adds exactly one new row.
    BitmapSurface target(Solid(3, 8, kBlack));
    Play(target, Solid(3, 8, kWhite), 96, 8);
    ASSERT_EQ(frames.size(), 8u);
    for (size_t f = 0; f < frames.size(); ++f) {
        int white = 0;
        for (int y = 0; y < 8; ++y) white += RowText(frames[f], y) == "###";
        EXPECT_EQ(white, static_cast<int>(f) + 1);
    }
}

TEST_F(RandomPatterns, CappedLargeEllipsesEndWithTheFullCopy) {
    BitmapSurface target(Solid(40, 30, kBlack));
    const Bitmap32 picture = Solid(40, 30, kWhite);
    Play(target, picture, 100, 4);
    ASSERT_EQ(frames.size(), 64u);
    EXPECT_EQ(target.Pixels(), picture);
}

}  // namespace
}  // namespace qs::test
