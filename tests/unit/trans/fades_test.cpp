#include <gtest/gtest.h>

#include "FrameCount.h"
#include "TransitionHarness.h"
#include "trans/EffectSelection.h"
#include "trans/FadeUnfolds.h"

namespace qs::test {
namespace {

using Fades = TransitionHarness;

TEST(EffectAvailability, PatternsZoomsAndFadesAreBuilt) {
    for (int id = 96; id <= 120; ++id) EXPECT_TRUE(EffectAvailable(id)) << id;
}

class FadeFrames : public FrameCounts {};

TEST_P(FadeFrames, CountAndFinalPicture) {
    const FrameCountCase& c = GetParam();
    PlayedCount played = CountFrames(c.Effect, c.Width, c.Height, c.Steps);
    EXPECT_EQ(played.Frames, c.Frames);
    EXPECT_TRUE(played.EndsWithPicture);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FadeFrames,
    ::testing::Values(FrameCountCase{115, 16, 12, 40, 13}, FrameCountCase{116, 16, 12, 40, 13},
                      FrameCountCase{115, 16, 12, 1024, 254}, FrameCountCase{116, 16, 12, 1024, 254},
                      FrameCountCase{115, 16, 12, 4, 1}, FrameCountCase{116, 16, 12, 4, 1},
                      // The fold band from the far edge takes one step more.
                      FrameCountCase{117, 50, 30, 8, 8}, FrameCountCase{118, 50, 30, 8, 9},
                      FrameCountCase{119, 50, 30, 8, 8}, FrameCountCase{120, 50, 30, 8, 9}));

uint32_t Grey(uint32_t v) { return 0xFF000000u | v << 16 | v << 8 | v; }

TEST_F(Fades, CrossfadeFramesFollowTheMasterAlpha) {
    // s = 40: d = 765 div 40 = 19, so frame k shows white over black at alpha 19 k.
    BitmapSurface target(Solid(4, 2, kBlack));
    Play(target, Solid(4, 2, kWhite), 115, 40);
    ASSERT_EQ(frames.size(), 13u);
    for (size_t k = 0; k < frames.size(); ++k) EXPECT_EQ(frames[k].Pixel(3, 1), Grey(19 * (k + 1))) << k;
}

TEST_F(Fades, CrossfadeIgnoresThePicturesOwnAlphaAndKeepsIt) {
    // A new picture with alpha 0 still fades in (every alpha counts as 255), and the final copy
    // shows it exactly as given.
    const Bitmap32 picture = Solid(3, 3, 0x00FFFFFFu);
    BitmapSurface target(Solid(3, 3, kBlack));
    Play(target, picture, 115, 40);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].Pixel(1, 1), Grey(19));
    EXPECT_EQ(target.Pixels(), picture);
}

TEST_F(Fades, FadeToBlackInTwoHalves) {
    // Old white, new white too: frame k at v = 19 k shows the old picture at 255 - 2v over black
    // up to v = 114, then the new one at 2v - 254 from v = 133.
    BitmapSurface target(Solid(2, 2, kWhite));
    Play(target, Solid(2, 2, kWhite), 116, 40);
    ASSERT_EQ(frames.size(), 13u);
    EXPECT_EQ(frames[0].Pixel(0, 0), Grey(217));
    EXPECT_EQ(frames[5].Pixel(0, 0), Grey(27));   // v = 114
    EXPECT_EQ(frames[6].Pixel(0, 0), Grey(12));   // v = 133
    EXPECT_EQ(frames[12].Pixel(0, 0), Grey(240)); // v = 247
}

TEST_F(Fades, FadeToBlackAtFourStepsShowsTheNewPictureAtHalf) {
    BitmapSurface target(Solid(2, 2, kBlack));
    Play(target, Solid(2, 2, kWhite), 116, 4);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Pixel(1, 1), Grey(128));
}

TEST(TFoldFadeRamp, CeilOfTheLinearRamp) {
    // n = 11: falling 255, 230 (ceil 229.5), ..., 0; rising the mirror, 26 = ceil(25.5).
    EXPECT_EQ(TFoldFade::RampAlpha(false, 0, 11), 255);
    EXPECT_EQ(TFoldFade::RampAlpha(false, 1, 11), 230);
    EXPECT_EQ(TFoldFade::RampAlpha(false, 10, 11), 0);
    EXPECT_EQ(TFoldFade::RampAlpha(true, 0, 11), 0);
    EXPECT_EQ(TFoldFade::RampAlpha(true, 1, 11), 26);
    EXPECT_EQ(TFoldFade::RampAlpha(true, 10, 11), 255);
    EXPECT_EQ(TFoldFade::RampAlpha(false, 2, 4), 85);
    // A one-pixel band has no ramp: it takes the middle.
    EXPECT_EQ(TFoldFade::RampAlpha(false, 0, 1), 128);
    EXPECT_EQ(TFoldFade::RampAlpha(true, 0, 1), 128);
}

TEST(TFoldFadeStep, CarriesTheNewPictureWithTheRampAsAlpha) {
    Bitmap32 picture(10, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x) picture.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(x << 8 | y));
    // Direction 3: a band 2 high at y = 1, falling top to bottom.
    TFoldFade rows(0, 1, 3, picture, 1, 0, 2, 2, 10);
    EXPECT_TRUE(rows.Step());
    EXPECT_EQ(rows.FRect, (Rect{0, 1, 10, 3}));
    EXPECT_EQ(rows.FFadeBitmap.Pixel(4, 0), 0xFF000000u | picture.Pixel(4, 1));
    EXPECT_EQ(rows.FFadeBitmap.Pixel(4, 1), 0x00FFFFFFu & picture.Pixel(4, 2));
    // The band moved down one row and is clipped to the picture; the last step reports false.
    EXPECT_FALSE(rows.Step());
    EXPECT_EQ(rows.FRect, (Rect{0, 2, 10, 3}));
    EXPECT_EQ(rows.FFadeBitmap.Pixel(7, 0), picture.Pixel(7, 2));
}

struct EdgeCase {
    int Effect;
    bool Vertical;  // read column 0 instead of row 0
    std::string Line;
};

class FadeUnfoldEdges : public TransitionHarness, public ::testing::WithParamInterface<EdgeCase> {};

// '#' new (white), '.' old (black), '?' a blend: the first frame of each kind at 40 x 40, s = 4:
// a fold band of 10 uncovers the new picture and a fade band of 4 ahead of it ramps 255, 170, 85, 0.
TEST_P(FadeUnfoldEdges, FirstFrame) {
    const EdgeCase& c = GetParam();
    BitmapSurface target(Solid(40, 40, kBlack));
    Play(target, Solid(40, 40, kWhite), c.Effect, 4);
    ASSERT_FALSE(frames.empty());
    const Bitmap32& f = frames[0];
    EXPECT_EQ(c.Vertical ? ColumnText(f, 0) : RowText(f, 0), c.Line);
    // The blended pixels are exactly the ramp.
    const int at = static_cast<int>(c.Line.find('?'));
    const uint32_t first = c.Vertical ? f.Pixel(0, at) : f.Pixel(at, 0);
    const uint32_t second = c.Vertical ? f.Pixel(0, at + 1) : f.Pixel(at + 1, 0);
    const bool rising = c.Effect == 118 || c.Effect == 120;
    EXPECT_EQ(first, Grey(rising ? 85 : 170));
    EXPECT_EQ(second, Grey(rising ? 170 : 85));
}

const std::string kFromStart = std::string(10, '#') + "#??" + std::string(27, '.');
const std::string kFromEnd = std::string(26, '.') + ".??#" + std::string(10, '#');

INSTANTIATE_TEST_SUITE_P(Kinds, FadeUnfoldEdges,
                         ::testing::Values(EdgeCase{117, false, kFromStart}, EdgeCase{118, false, kFromEnd},
                                           EdgeCase{119, true, kFromStart}, EdgeCase{120, true, kFromEnd}));

TEST_F(Fades, OnePixelFadeBandIsHalfWay) {
    // 10 wide: the fade band is ceil(1.0) = 1 column, at x = ceil(10 / 5) = 2 after the fold band.
    BitmapSurface target(Solid(10, 2, kBlack));
    Play(target, Solid(10, 2, kWhite), 117, 5);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(RowText(frames[0], 0), "##?.......");
    EXPECT_EQ(frames[0].Pixel(2, 0), Grey(128));
}

TEST_F(Fades, SkipDuringEachFamilyEndsWithTheFullPicture) {
    for (int effect : {96, 101, 103, 115, 116, 117}) {
        ClearTransitionFlags();
        frames.clear();
        BitmapSurface target(Solid(64, 48, kBlack));
        const Bitmap32 picture = Solid(64, 48, kWhite);
        onFrame = [](int frame) {
            if (frame == 2) TransitionSkip = true;
        };
        Play(target, picture, effect, 40, 1);
        EXPECT_LE(frames.size(), 3u) << effect;
        EXPECT_EQ(target.Pixels(), picture) << effect;
    }
}

}  // namespace
}  // namespace qs::test
