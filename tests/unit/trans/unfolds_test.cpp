// Exact pixels of the unfolds and lines, one kind of every band layout, old picture black and new
// white on odd sizes. The expected pictures are worked out by hand from the band rules: a band is
// drawn at round(min) .. round(max) of its anchor and extent, clipped, then moves.
#include <gtest/gtest.h>

#include <set>

#include "TransitionHarness.h"
#include "trans/EffectSelection.h"

namespace qs::test {
namespace {

using Unfolds = TransitionHarness;

// A line of n pixels, white where listed.
std::string Marks(int n, std::set<int> white) {
    std::string s(n, '.');
    for (int i : white) s[i] = '#';
    return s;
}

struct FrameCase {
    const char* Name;
    int Id;
    int Width, Height, Steps;
    int Frame;  // 1-based
    std::vector<std::string> Rows;
};

class UnfoldPixels : public TransitionHarness, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(UnfoldPixels, FrameMatches) {
    const FrameCase& c = GetParam();
    BitmapSurface target(Solid(c.Width, c.Height, kBlack));
    Play(target, Solid(c.Width, c.Height, kWhite), c.Id, c.Steps);
    ASSERT_GE(static_cast<int>(frames.size()), c.Frame) << EffectName(c.Id);
    EXPECT_EQ(PictureText(frames[c.Frame - 1]), c.Rows) << EffectName(c.Id) << " frame " << c.Frame;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, UnfoldPixels,
    ::testing::Values(
        // "Unfold From All Corners", 11 x 7, s = 4: quarter bands (5 x 3) enter from outside each
        // corner by (1.375, 0.875) a step. Frame 1 draws nothing (each band just touches the picture);
        // in frame 3 the top-left band spans round(-2.25 .. 2.75) x round(-1.25 .. 1.75).
        FrameCase{"AllCornersFrame1", 33, 11, 7, 4, 1, std::vector<std::string>(7, "...........")},
        FrameCase{"AllCornersFrame2", 33, 11, 7, 4, 2,
                  {"#.........#", "...........", "...........", "...........", "...........", "...........",
                   "#.........#"}},
        FrameCase{"AllCornersFrame3", 33, 11, 7, 4, 3,
                  {"###.....###", "###.....###", "...........", "...........", "...........", "###.....###",
                   "###.....###"}},
        FrameCase{"AllCornersFrame4", 33, 11, 7, 4, 4,
                  {"####...####", "####...####", "####...####", "...........", "####...####", "####...####",
                   "####...####"}},
        // "Unfolding Vertical Jaws": ten columns 2 wide at round(1.1 k) (5.5 goes to 6), odd ones from the
        // top, even ones from the bottom, 2 rows a frame (1.75 a step).
        FrameCase{"JawsFrame1", 35, 11, 7, 4, 1,
                  {"######.####", "######.####", "...........", "...........", "...........", ".####.#####",
                   ".####.#####"}},
        FrameCase{"JawsFrame2", 35, 11, 7, 4, 2,
                  {"######.####", "######.####", "######.####", "###########", ".####.#####", ".####.#####",
                   ".####.#####"}},
        // "Unfolding Falling Columns": column a starts round(-3.5 a) high; column 1 (from -4) enters in
        // frame 3 only, column 2 (from -7) not yet.
        FrameCase{"StaircaseFrame3", 36, 11, 7, 4, 3,
                  {"###........", "###........", "##.........", "##.........", "##.........", "##.........",
                   "..........."}},
        // "Unfolding Columns Vertically": columns from the top at a W div 10, starting round(-1.75 a)
        // high, 3 rows deep; from the bottom at (11 - j) W div 10. The first bottom band sits at x = 11,
        // outside, and draws nothing.
        FrameCase{"TwoSidedFrame1", 42, 11, 7, 4, 1,
                  {"###........", "##.........", "##.........", "...........", "...........", "...........",
                   "..........."}},
        FrameCase{"TwoSidedFrame2", 42, 11, 7, 4, 2,
                  {"####.......", "###........", "###........", "##.........", "##.........", ".........##",
                   "........###"}},
        // "Horizontal Lines From Left & Back": one-pixel rows (ceil(7/32) = 1); even rows from the left
        // at once, odd rows from 2W, entering after s steps.
        FrameCase{"LinesFrame4", 49, 11, 7, 4, 4,
                  {"###########", "...........", "###########", "...........", "###########", "...........",
                   "###########"}},
        FrameCase{"LinesFrame5", 49, 11, 7, 4, 5,
                  {"###########", "........###", "###########", "........###", "###########", "........###",
                   "###########"}},
        // "Sweep From Left": q = 4; the first column sweeps down in 4 frames, the second (from 2H up)
        // reaches the picture in frame 5.
        FrameCase{"SweepFrame4", 61, 11, 7, 4, 4, std::vector<std::string>(7, "##.........")},
        FrameCase{"SweepFrame5", 61, 11, 7, 4, 5,
                  {"##.........", "##.........", "##.........", "##.........", "##.........", "###........",
                   "###........"}},
        // "Vertical Lines From Sides" at s = 40 on W = 11: m = W div 2 = 5, stripes ceil(11/5/2) = 2 wide
        // moving 2.2 a step.
        FrameCase{"StripesClampedFrame2", 43, 11, 1, 40, 2, {"####...####"}}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.Name); });

TEST_F(Unfolds, DownloadFillsEveryCellQuarterByQuarter) {
    // "Download From Up", 3 x 29, s = 16: q = min(4, 7) = 4, bands ceil(29/4/4) = 2 rows, moving 7.25
    // a step; pass n starts n (29 - 2) rows above, so pass 1 enters in frame 5.
    BitmapSurface target(Solid(3, 29, kBlack));
    Play(target, Solid(3, 29, kWhite), 64, 16);
    ASSERT_EQ(frames.size(), 16u);
    EXPECT_EQ(ColumnText(frames[3], 1), Marks(29, {0, 1, 7, 8, 14, 15, 22, 23}));
    EXPECT_EQ(ColumnText(frames[4], 1), Marks(29, {0, 1, 2, 3, 7, 8, 14, 15, 22, 23}));
}

TEST_F(Unfolds, SkipDuringSweepCompletesThePicture) {
    BitmapSurface target(Solid(31, 21, kBlack));
    Bitmap32 picture = Solid(31, 21, kWhite);
    onFrame = [](int frame) {
        if (frame == 7) TransitionSkip = true;
    };
    Play(target, picture, 61, 40);
    EXPECT_LE(frames.size(), 8u);
    EXPECT_EQ(target.Pixels(), picture);
}

}  // namespace
}  // namespace qs::test
