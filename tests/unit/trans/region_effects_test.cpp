// Exact pixels of the line drops, boxes, ellipses and shapes, old picture black and new white on an
// 11 x 7 picture at s = 4. The expected pictures are worked out by hand from the effects' rules: a
// pixel belongs to a shape when its centre (x + 0.5, y + 0.5) lies inside, right and bottom edges
// excluded.
#include <gtest/gtest.h>

#include "TransitionHarness.h"
#include "trans/EffectSelection.h"
#include "trans/RegionCompose.h"
#include "trans/TransThread.h"

namespace qs::test {
namespace {

using RegionEffects = TransitionHarness;

struct FrameCase {
    const char* Name;
    int Id;
    int Frame;  // 1-based
    std::vector<std::string> Rows;
};

class RegionEffectPixels : public TransitionHarness, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(RegionEffectPixels, FrameMatches) {
    const FrameCase& c = GetParam();
    BitmapSurface target(Solid(11, 7, kBlack));
    Play(target, Solid(11, 7, kWhite), c.Id, 4);
    ASSERT_GE(static_cast<int>(frames.size()), c.Frame) << EffectName(c.Id);
    EXPECT_EQ(PictureText(frames[c.Frame - 1]), c.Rows) << EffectName(c.Id) << " frame " << c.Frame;
}

const std::string kNone = "...........", kAll = "###########";

INSTANTIATE_TEST_SUITE_P(
    Kinds, RegionEffectPixels,
    ::testing::Values(
        // "Box Out": d = 11 div 4 = 2; box (5 - f, 3 - g, 5 + f, 3 + g) with g = round(f 7/11): f = 2,
        // g = 1; f = 4, g = 3. The odd width leaves one more column on the right.
        FrameCase{"BoxOutFrame1", 69, 1, {kNone, kNone, "...####....", "...####....", kNone, kNone, kNone}},
        FrameCase{"BoxOutFrame2", 69, 2,
                  {".########..", ".########..", ".########..", ".########..", ".########..", ".########..", kNone}},
        // "Box In": f = 5, 3, 1 with g = 3, 2, 1: the old picture inside (5 - f, 3 - g, 5 + f, 3 + g).
        FrameCase{"BoxInFrame1", 70, 1,
                  {"..........#", "..........#", "..........#", "..........#", "..........#", "..........#", kAll}},
        FrameCase{"BoxInFrame2", 70, 2, {kAll, "##......###", "##......###", "##......###", "##......###", kAll, kAll}},
        FrameCase{"BoxInFrame3", 70, 3, {kAll, kAll, "####..#####", "####..#####", kAll, kAll, kAll}},
        // "Ellipse Out": frame 1 adds nothing; frame 2 the ellipse inscribed in (2, 1, 8, 5); frame 3 the
        // rounded rectangle (-1, -1, 11, 7) with 11 x 7 corners.
        FrameCase{"EllipseOutFrame1", 71, 1, std::vector<std::string>(7, kNone)},
        FrameCase{"EllipseOutFrame2", 71, 2,
                  {kNone, "...####....", "..######...", "..######...", "...####....", kNone, kNone}},
        FrameCase{"EllipseOutFrame3", 71, 3,
                  {"##########.", kAll, kAll, kAll, kAll, "##########.", "..######..."}},
        // "Ellipse In": l = round(8/3 - i) = 3, 2, 1, 0; the first ellipse covers the picture, the second
        // is the rounded rectangle (-1, -1, 11, 7), so the corners turn new first.
        FrameCase{"EllipseInFrame1", 72, 1, std::vector<std::string>(7, kNone)},
        FrameCase{"EllipseInFrame2", 72, 2,
                  {"..........#", kNone, kNone, kNone, kNone, "..........#", "##......###"}},
        // "Ellipse From Left": frame 2 the half ellipse (-3, 0, 3, 8) with its corner reduced to 6 x 7.
        FrameCase{"EllipseFromLeftFrame2", 73, 2,
                  {"##.........", "##.........", "###........", "###........", "###........", "###........",
                   "##........."}},
        // "Diagonal Unfold From Up Left", frame 2: T((0,0), (0,4), (6,0)).
        FrameCase{"DiagonalFrame2", 77, 2,
                  {"#####......", "####.......", "##.........", "#..........", kNone, kNone, kNone}},
        // "Triangles", frame 2: count = 2, n = 7/6, m = 11/6, so each grid triangle has legs 2 x 2 and
        // covers its corner pixel at x = 11 j div 6, y = 7 k div 6 (x = 11 and y = 7 fall outside).
        FrameCase{"TrianglesFrame2", 87, 2,
                  {"##.#.#.#.#.", "##.#.#.#.#.", "##.#.#.#.#.", "##.#.#.#.#.", "##.#.#.#.#.", "##.#.#.#.#.",
                   kNone}},
        FrameCase{"TrianglesFrame3", 87, 3, std::vector<std::string>(7, kAll)},
        // "Quarter Clock To Bottom Right": v = ceil(18 i / 4) = 5, 9, 14; frame 4 (v' = 9 <= 11) is the
        // half T((0,0), (0,7), (11,0)).
        FrameCase{"QuarterClockFrame4", 88, 4,
                  {"##########.", "#########..", "#######....", "#####......", "####.......", "##.........",
                   "#.........."}},
        // "Chaos Star", frame 2 (i = 1): T((5,3), (5 + round(cos 1 x 7/4), 5 + round(sin 1 x 11/4)),
        // (5 + round(-sin 1 x 7/4), 5 + round(cos 1 x 11/4))) = T((5,3), (6,7), (4,6)); the moving points
        // are offset from (W2, W2) = (5, 5).
        FrameCase{"ChaosStarFrame2", 85, 2,
                  {kNone, kNone, kNone, kNone, "....#......", "....##.....", ".....#....."}}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.Name); });

TEST_F(RegionEffects, EllipseFromLeftSharpensItsCorners) {
    BitmapSurface target(Solid(11, 7, kBlack));
    Play(target, Solid(11, 7, kWhite), 73, 4);
    ASSERT_EQ(frames.size(), 8u);
    // i = 3: still the half ellipse (-9, 0, 9, 8), 11 x 7 corners: row 0 up to x = 5, row 6 up to 7.
    EXPECT_EQ(RowText(frames[3], 0), "######.....");
    EXPECT_EQ(RowText(frames[3], 6), "########...");
    // i = 4: 4 x 3 > 11, so (-11, 0, 11, 8) with corners wi = 11 - ceil(0.4 x 2.75 x 2) = 8 and
    // hi = 7 - ceil(0.4 x 1.75 x 2) = 5.
    EXPECT_EQ(RowText(frames[4], 0), "#########..");
    EXPECT_EQ(RowText(frames[4], 6), kAll);
}

TEST_F(RegionEffects, LineDropStretchesTheEdgeColumn) {
    // New picture: each column its own colour. W = 11, s = 4: the band moves 2.75 a frame; after the
    // step the edge is at round(2.75) = 3, round(5.5) = 6, round(8.25) = 8.
    Bitmap32 picture(11, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 11; ++x) picture.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(x + 1));
    BitmapSurface target(Solid(11, 7, kBlack));
    Play(target, picture, 65, 4);
    ASSERT_EQ(frames.size(), 3u);
    const int edges[] = {3, 6, 8};
    for (int f = 0; f < 3; ++f)
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 11; ++x)
                ASSERT_EQ(frames[f].Pixel(x, y), picture.Pixel(std::min(x, edges[f]), y))
                    << "frame " << f + 1 << " at " << x << "," << y;
}

TEST_F(RegionEffects, LineDropFromUpStretchesTheEdgeRowUpward) {
    // H = 7, s = 4: the band (0, 7) reaching 2 rows up moves up 1.75; after frame 1 the edge is at
    // round(5.25) = 5, and rows 0..4 show new row 5.
    Bitmap32 picture(3, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 3; ++x) picture.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(y + 1));
    BitmapSurface target(Solid(3, 7, kBlack));
    Play(target, picture, 68, 4);
    ASSERT_EQ(frames.size(), 3u);
    for (int y = 0; y < 7; ++y) EXPECT_EQ(frames[0].Pixel(1, y), picture.Pixel(1, std::max(y, 5))) << y;
}

TEST_F(RegionEffects, ComposedPixelsStayNew) {
    // "Clock" turns a thin hand; every pixel it has passed stays new, so frames only gain white.
    BitmapSurface target(Solid(21, 15, kBlack));
    Play(target, Solid(21, 15, kWhite), 83, 12);
    ASSERT_EQ(frames.size(), 13u);
    for (size_t f = 1; f < frames.size(); ++f)
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 21; ++x)
                if (frames[f - 1].Pixel(x, y) == kWhite) {
                    ASSERT_EQ(frames[f].Pixel(x, y), kWhite) << f << " " << x << "," << y;
                }
}

TEST_F(RegionEffects, SkipDuringChaosStarCompletesThePicture) {
    BitmapSurface target(Solid(41, 29, kBlack));
    Bitmap32 picture = Solid(41, 29, kWhite);
    onFrame = [](int frame) {
        if (frame == 6) TransitionSkip = true;
    };
    Play(target, picture, 85, 40);
    EXPECT_LE(frames.size(), 7u);
    EXPECT_EQ(target.Pixels(), picture);
}

TEST_F(RegionEffects, AbortLeavesTheLastPartialFrame) {
    BitmapSurface target(Solid(41, 29, kBlack));
    onFrame = [](int frame) {
        if (frame == 3) {
            TransitionAbort = true;
            TransitionNoFinalCopy = true;
        }
    };
    Play(target, Solid(41, 29, kWhite), 71, 40);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(target.Pixels(), frames.back());
    EXPECT_NE(target.Pixels(), Solid(41, 29, kWhite));
}

TEST(RegionHelpers, TriangleAddAndReversedRoundRect) {
    Region shape = TriangleRegion(0, 0, 0, 4, 4, 0);
    Region other = TriangleRegion(8, 8, 8, 4, 4, 8);
    const Region expected = shape.Union(other);
    AddRegion(shape, std::move(other));
    EXPECT_EQ(shape, expected);
    EXPECT_TRUE(other.IsEmpty());
    // Corners in either order make the same rounded rectangle; its corner ellipse is cut to its size.
    EXPECT_EQ(RoundRectRegion(8, 6, 2, 1, 3, 2), Region::RoundRect({2, 1, 8, 6}, 3, 2));
    EXPECT_EQ(RoundRectRegion(2, 6, 8, 1, 50, 50), Region::Ellipse({2, 1, 8, 6}));
}

TEST(RegionComposerSteps, OnlyThePartInsideThePictureTakesEffect) {
    BitmapSurface target(Solid(9, 5, kBlack));
    QueueDispatcher dispatcher;
    TTransThread worker(71, 0, Solid(9, 5, kWhite), target, dispatcher, {}, 1);
    RegionComposer composer(worker);
    EXPECT_EQ(worker.Scratch(), Solid(9, 5, kBlack));
    // Wholly outside: nothing changes.
    composer.Add(Region::FromRect({9, 0, 20, 5}).Union(TriangleRegion(-9, -9, -1, -9, -1, 30)));
    EXPECT_EQ(worker.Scratch(), Solid(9, 5, kBlack));
    // Reaching beyond every edge: exactly its part inside.
    composer.Add(RoundRectRegion(-20, 3, 30, 40, 0, 0));
    EXPECT_EQ(PictureText(worker.Scratch()), (std::vector<std::string>{".........", ".........", ".........",
                                                                        "#########", "#########"}));
}

}  // namespace
}  // namespace qs::test
