#include <gtest/gtest.h>

#include "TransitionHarness.h"
#include "trans/EffectSelection.h"
#include "trans/Pieces.h"

namespace qs::test {
namespace {

using Slides = TransitionHarness;

// Frames each kind draws: s, except the staggered kinds (the last piece needs 9 quarter runs more)
// and "Door Open" (its second band has one step more).
int ExpectedFrames(int kind, int s) {
    if (kind == 14 || kind == 16 || kind == 19 || kind == 20) return 9 * (s / 4) + s;
    if (kind == 10) return s + 1;
    return s;
}

class SlideFrames : public TransitionHarness, public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(SlideFrames, CountAndFinalPicture) {
    auto [kind, s] = GetParam();
    BitmapSurface target(Solid(61, 37, kBlack));
    Bitmap32 picture = Solid(61, 37, kWhite);
    Play(target, picture, kind, s);
    EXPECT_EQ(static_cast<int>(frames.size()), ExpectedFrames(kind, s)) << EffectName(kind);
    EXPECT_EQ(target.Pixels(), picture);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, SlideFrames,
                         ::testing::Combine(::testing::Range(1, 23), ::testing::Values(4, 40)));

TEST(SlideFrameCounts, AtFourSteps) {
    EXPECT_EQ(ExpectedFrames(14, 4), 13);
    EXPECT_EQ(ExpectedFrames(10, 4), 5);
    EXPECT_EQ(ExpectedFrames(1, 4), 4);
}

// Which columns are white after each frame, old black and new white.
std::vector<std::string> RowsOfFrames(const std::vector<Bitmap32>& frames, int y) {
    std::vector<std::string> rows;
    for (const Bitmap32& f : frames) rows.push_back(RowText(f, y));
    return rows;
}

TEST_F(Slides, SlideFromRightShowsTheLeftEdgeOfThePicture) {
    // The piece enters from the right, so its own left columns lead: a gradient makes that visible.
    Bitmap32 picture(8, 1);
    for (int x = 0; x < 8; ++x) picture.SetPixel(x, 0, 0xFF000000u | static_cast<uint32_t>(x + 1));
    BitmapSurface target(Solid(8, 1, kBlack));
    Play(target, picture, 6, 4);
    ASSERT_EQ(frames.size(), 4u);
    // After frame 1 the piece is offset by 6: columns 6, 7 show picture columns 0, 1.
    EXPECT_EQ(frames[0].Pixel(6, 0), picture.Pixel(0, 0));
    EXPECT_EQ(frames[0].Pixel(7, 0), picture.Pixel(1, 0));
    EXPECT_EQ(frames[0].Pixel(5, 0), kBlack);
}

struct RowFramesCase {
    int Kind;
    int Width;
    std::vector<std::string> Rows;  // row 0 after each frame
};

class SlideRowFrames : public TransitionHarness, public ::testing::WithParamInterface<RowFramesCase> {};

TEST_P(SlideRowFrames, WhiteColumnsAfterEachFrame) {
    const RowFramesCase& c = GetParam();
    BitmapSurface target(Solid(c.Width, 2, kBlack));
    Play(target, Solid(c.Width, 2, kWhite), c.Kind, 4);
    EXPECT_EQ(RowsOfFrames(frames, 0), c.Rows) << EffectName(c.Kind);
}

// All at s = 4.
INSTANTIATE_TEST_SUITE_P(
    HorizontalKinds, SlideRowFrames,
    ::testing::Values(// Slide from left at W = 10: the white part is round(k * 2.5) wide: 2 (2.5), 5, 8 (7.5), 10.
                      RowFramesCase{5, 10, {"##........", "#####.....", "########..", "##########"}},
                      // Door close at W = 11: left half 5 columns, right half 6, each moving 1.375 per step;
                      // each half stays inside its side.
                      RowFramesCase{9, 11, {"#........##", "###....####", "####..#####", "###########"}},
                      // Blinds at W = 20: 2-pixel columns moving 0.5 a step from 2 away; the rounded edges
                      // fall on halves (x.5), which go to the even neighbour, so frame 1 shows nothing and
                      // frame 3 everything.
                      RowFramesCase{21, 20,
                                    {"....................", "#.#.#.#.#.#.#.#.#.#.", "####################",
                                     "####################"}},
                      RowFramesCase{22, 20,
                                    {"....................", ".#.#.#.#.#.#.#.#.#.#", "####################",
                                     "####################"}},
                      // Jaws across the rows: every row slides in whole, so row 0 fills from the left.
                      RowFramesCase{15, 8, {"##......", "####....", "######..", "########"}}));

TEST_F(Slides, SlideFromUpMovesRowsDown) {
    BitmapSurface target(Solid(3, 8, kBlack));
    Play(target, Solid(3, 8, kWhite), 8, 4);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(ColumnText(frames[0], 1), "##......");
    EXPECT_EQ(ColumnText(frames[2], 1), "######..");
}

TEST_F(Slides, DoorOpenUncoversTheMiddleFirst) {
    // W = 20, s = 4: bands of ceil(2.5) = 3 columns each side of the centre, the old halves moving out.
    Bitmap32 old(20, 1);
    for (int x = 0; x < 20; ++x) old.SetPixel(x, 0, 0xFF000000u | static_cast<uint32_t>(x + 1));
    BitmapSurface target(old);
    Play(target, Solid(20, 1, kWhite), 10, 4);
    ASSERT_EQ(frames.size(), 5u);
    // Frame 1: old halves at home, new bands [9,12) and [8,11).
    for (int x = 0; x < 20; ++x) {
        bool band = x >= 8 && x < 12;
        EXPECT_EQ(frames[0].Pixel(x, 0), band ? kWhite : old.Pixel(x, 0)) << x;
    }
    // Frame 2: the left half's offset is round(2) - 2 x 2.5 = -3, so column 0 shows old column 3 and
    // columns 0..6 hold old 3..9; the left band moved to [round(5.5), round(8.5)) = [6, 8).
    EXPECT_EQ(frames[1].Pixel(0, 0), old.Pixel(3, 0));
    EXPECT_EQ(frames[1].Pixel(5, 0), old.Pixel(8, 0));
    EXPECT_EQ(frames[1].Pixel(6, 0), kWhite);
    EXPECT_EQ(frames[1].Pixel(7, 0), kWhite);
    // The right half starts at 13 with old 10, under the right band [round(11.5), round(14.5)) = [12, 14).
    EXPECT_EQ(frames[1].Pixel(13, 0), kWhite);
    EXPECT_EQ(frames[1].Pixel(14, 0), old.Pixel(11, 0));
    EXPECT_EQ(target.Pixels(), Solid(20, 1, kWhite));
}

TEST_F(Slides, FallingColumnsArriveTogether) {
    // s = 8: column k starts 0.75 H (k-1) - k H away and needs (k-1) * 2 more steps; all finish on frame 26.
    BitmapSurface target(Solid(10, 16, kBlack));
    Play(target, Solid(10, 16, kWhite), 14, 8);
    ASSERT_EQ(frames.size(), 26u);
    // The first column is home after 8 frames, the last not yet.
    EXPECT_EQ(ColumnText(frames[7], 0), std::string(16, '#'));
    EXPECT_EQ(ColumnText(frames[7], 9), std::string(16, '.'));
    EXPECT_EQ(ColumnText(frames[24], 9), std::string(14, '#') + "..");
    EXPECT_EQ(ColumnText(frames[25], 9), std::string(16, '#'));
}

TEST_F(Slides, SkipDuringFallingColumnsCompletesThePicture) {
    BitmapSurface target(Solid(30, 20, kBlack));
    Bitmap32 picture = Solid(30, 20, kWhite);
    onFrame = [](int frame) {
        if (frame == 5) TransitionSkip = true;
    };
    Play(target, picture, 14, 40);
    EXPECT_LE(frames.size(), 6u);
    EXPECT_EQ(target.Pixels(), picture);
}

TEST(TSlideStep, NoStepsLeftKeepsTheLastRectangles) {
    Bitmap32 source(10, 10);
    TSlide slide(-10, 0, 2, 5, 0, {0, 0, 10, 10}, source, false);
    EXPECT_TRUE(slide.Step());
    EXPECT_EQ(slide.FDstRect, (Rect{0, 0, 5, 10}));
    EXPECT_EQ(slide.FSrcRect, (Rect{5, 0, 10, 10}));
    EXPECT_FALSE(slide.Step());
    EXPECT_EQ(slide.FDstRect, (Rect{0, 0, 10, 10}));
    EXPECT_FALSE(slide.Step());
    EXPECT_EQ(slide.FDstRect, (Rect{0, 0, 10, 10}));
    EXPECT_EQ(slide.FStepsLeft, 0);
}

TEST(TSlideStep, FarOutsideGivesEmptyRectangles) {
    Bitmap32 source(10, 10);
    TSlide slide(-30, 0, 3, 5, 0, {0, 0, 10, 10}, source, false);
    slide.Step();
    EXPECT_EQ(slide.FDstRect, Rect{});
    EXPECT_EQ(slide.FSrcRect, Rect{});
}

TEST(TFoldStep, DrawsBeforeMovingAndClips) {
    Bitmap32 source(10, 4);
    TFold fold(8, 0, 4, 4, 3, 2, 0, source);
    EXPECT_TRUE(fold.Step());
    EXPECT_EQ(fold.FRect, (Rect{8, 0, 10, 4}));  // band 8..12 clipped to the width
    // Anchor 10 = W still counts as visible: the clipped band is empty but not (0,0,0,0).
    EXPECT_TRUE(fold.Step());
    EXPECT_EQ(fold.FRect, (Rect{10, 0, 10, 4}));
    EXPECT_FALSE(fold.Step());
    EXPECT_EQ(fold.FRect, Rect{});
}

TEST(TFoldStep, NegativeBandExtendsLeft) {
    Bitmap32 source(10, 4);
    TFold fold(6, 0, -3, 4, 1, -1, 0, source);
    EXPECT_FALSE(fold.Step());
    EXPECT_EQ(fold.FRect, (Rect{3, 0, 6, 4}));
    EXPECT_DOUBLE_EQ(fold.FX, 5.0);
}

TEST(PieceListsLimits, FortySlidesAndTwoFolds) {
    Bitmap32 source(4, 4);
    PieceLists lists;
    for (int i = 0; i < PieceLists::kMaxSlides; ++i) lists.Add(TSlide(0, 0, 1, 0, 0, {0, 0, 4, 4}, source, false));
    EXPECT_THROW(lists.Add(TSlide(0, 0, 1, 0, 0, {0, 0, 4, 4}, source, false)), std::length_error);
    lists.Add(TFold(0, 0, 1, 1, 1, 0, 0, source));
    lists.Add(TFold(0, 0, 1, 1, 1, 0, 0, source));
    EXPECT_THROW(lists.Add(TFold(0, 0, 1, 1, 1, 0, 0, source)), std::length_error);
}

}  // namespace
}  // namespace qs::test
