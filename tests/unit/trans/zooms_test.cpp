#include <gtest/gtest.h>

#include "FrameCount.h"
#include "TransitionHarness.h"
#include "trans/EffectSelection.h"
#include "trans/Zooms.h"

namespace qs::test {
namespace {

using Zooms = TransitionHarness;

// Every zoom draws s frames, whatever the size.
class ZoomFrames : public TransitionHarness, public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(ZoomFrames, CountAndFinalPicture) {
    auto [effect, s] = GetParam();
    BitmapSurface target(Solid(37, 23, kBlack));
    const Bitmap32 picture = Solid(37, 23, kWhite);
    Play(target, picture, effect, s);
    EXPECT_EQ(static_cast<int>(frames.size()), s) << EffectName(effect);
    EXPECT_EQ(target.Pixels(), picture);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, ZoomFrames, ::testing::Combine(::testing::Range(103, 115), ::testing::Values(4, 40)));

// The destination rectangles of one TZoom, step by step.
std::vector<Rect> ZoomRects(TZoom zoom) {
    std::vector<Rect> rects;
    bool more = true;
    while (more) {
        more = zoom.Step();
        rects.push_back(zoom.FDstRect);
    }
    return rects;
}

TEST(TZoomStep, ZoomInOnOddSizesRoundsHalvesToEven) {
    // W = 7, H = 5, s = 4: start at (3, 2), edges moving 7/8 and 5/8 outward per step. The last
    // rectangle starts at -0.5, which rounds to 0, and ends at 6.5 and 4.5, which round to 6 and 4:
    // the final full copy settles the last column and row.
    const Bitmap32 picture(7, 5);
    TZoom zoom(3, 2, 4, -7 / 8.0, 7 / 8.0, -5 / 8.0, 5 / 8.0, {0, 0, 7, 5}, picture, 0, 0);
    EXPECT_EQ(ZoomRects(zoom), (std::vector<Rect>{{2, 1, 4, 3}, {1, 1, 5, 3}, {0, 0, 6, 4}, {0, 0, 6, 4}}));
}

TEST(TZoomStep, QuattroQuarterOfAnOddWidth) {
    // W = 9: the top-right quarter starts at W div 4 + W div 2 = 6 and its edges move 9/16 per step
    // at s = 4: after the last step it spans 3.75 .. 8.25, which rounds to 4 .. 8.
    const Bitmap32 picture(9, 9);
    TZoom zoom(6, 2, 4, -9 / 16.0, 9 / 16.0, -9 / 16.0, 9 / 16.0, {4, 0, 9, 4}, picture, 0, 0);
    std::vector<Rect> rects = ZoomRects(zoom);
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_EQ(rects[0], (Rect{5, 1, 7, 3}));
    EXPECT_EQ(rects[3], (Rect{4, 0, 8, 4}));
}

TEST(TZoomStep, NoStepsLeftKeepsTheLastRectangle) {
    const Bitmap32 picture(4, 4);
    TZoom zoom(0, 0, 1, 0, 4, 0, 4, {0, 0, 4, 4}, picture, 0, 0);
    EXPECT_FALSE(zoom.Step());
    EXPECT_EQ(zoom.FDstRect, (Rect{0, 0, 4, 4}));
    EXPECT_FALSE(zoom.Step());
    EXPECT_EQ(zoom.FDstRect, (Rect{0, 0, 4, 4}));
}

// A picture whose every column has its own colour, to see which source column lands where.
Bitmap32 Columns(int w, int h) {
    Bitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(10 * (x + 1)));
    return b;
}

TEST_F(Zooms, FromLeftSqueezesTheWholePictureNearestPixel) {
    // W = 9, s = 4: after frame 1 the picture is round(2.25) = 2 columns wide and shows source
    // columns under their centres, 9 x 0.5 / 2 = 2 and 9 x 1.5 / 2 = 6; the rest is still old.
    const Bitmap32 picture = Columns(9, 3);
    BitmapSurface target(Solid(9, 3, kBlack));
    Play(target, picture, 108, 4);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].Pixel(0, 1), picture.Pixel(2, 1));
    EXPECT_EQ(frames[0].Pixel(1, 1), picture.Pixel(6, 1));
    EXPECT_EQ(frames[0].Pixel(2, 1), kBlack);
    // Frame 2: round(4.5) = 4 columns: sources 1, 3, 5, 7.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(frames[1].Pixel(x, 0), picture.Pixel((2 * x + 1) * 9 / 8, 0)) << x;
    EXPECT_EQ(frames[1].Pixel(4, 0), kBlack);
    EXPECT_EQ(frames[3], picture);
}

TEST_F(Zooms, DoorCloseHorizontalMeetsInTheMiddle) {
    // W = 10, s = 4: the left half grows from the left and the right half from the right, each
    // 1.25 columns a step; after frame 2 each spans 2.5 columns, which round to 0..2 and 8..10.
    const Bitmap32 picture = Columns(10, 2);
    BitmapSurface target(Solid(10, 2, kBlack));
    Play(target, picture, 112, 4);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[1].Pixel(0, 0), picture.Pixel(1, 0));  // source half 0..5 squeezed to 2: centres 1.25, 3.75
    EXPECT_EQ(frames[1].Pixel(1, 0), picture.Pixel(3, 0));
    EXPECT_EQ(frames[1].Pixel(2, 0), kBlack);
    EXPECT_EQ(frames[1].Pixel(7, 0), kBlack);
    EXPECT_EQ(frames[1].Pixel(8, 0), picture.Pixel(6, 0));  // source half 5..10: centres 6.25, 8.75
    EXPECT_EQ(frames[1].Pixel(9, 0), picture.Pixel(8, 0));
    EXPECT_EQ(frames[3], picture);
}

}  // namespace
}  // namespace qs::test
