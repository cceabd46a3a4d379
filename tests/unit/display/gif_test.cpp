// GIF frames: the block facts GifImage reads, the disposal methods and transparency GifAnimator
// composes, checked on GIFs written here and on GIFs made by ImageMagick and ffmpeg against those
// tools' own composed frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GifFiles.h"
#include "RunProcess.h"
#include "TestFiles.h"
#include "core/Raster.h"
#include "display/GifAnimator.h"
#include "display/GifImage.h"
#include "display/PictureDecoder.h"

namespace qs {
namespace {

using test::AnimatedGifPlan;
using test::GifFramePlan;

constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;

// Palette: 0 black, 1 red, 2 green, 3 blue; the background colour is blue.
AnimatedGifPlan Plan(int w, int h, std::vector<GifFramePlan> frames) {
    AnimatedGifPlan plan;
    plan.ScreenWidth = w;
    plan.ScreenHeight = h;
    plan.BackgroundIndex = 3;
    plan.Palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    plan.Frames = std::move(frames);
    return plan;
}

std::shared_ptr<const GifImage> Gif(const AnimatedGifPlan& plan) {
    return GifImage::FromBytes(test::EncodeAnimatedGif(plan), "test.gif");
}

// Pixels of one row, left to right.
std::vector<uint32_t> Row(const Bitmap32& b, int y) { return {b.Row(y), b.Row(y) + b.Width()}; }

TEST(GifImage, ReadsDelaysTransparencyDisposalAndTheRepeatBlock) {
    GifFramePlan first = GifFramePlan::Solid(0, 0, 2, 2, 1);
    first.DelayCs = 10;
    first.ExtraDelaysCs = {30, 20};  // the largest of the frame's control blocks counts
    GifFramePlan second = GifFramePlan::Solid(1, 0, 1, 2, 2);
    second.Control = false;  // no control block: delay 0
    GifFramePlan third = GifFramePlan::Solid(0, 1, 2, 1, 0);
    third.TransparentIndex = 2;
    third.Disposal = 3;
    third.DelayCs = 7;
    AnimatedGifPlan plan = Plan(2, 2, {first, second, third});
    plan.Loops = true;
    const auto gif = Gif(plan);
    ASSERT_EQ(gif->FrameCount(), 3u);
    EXPECT_EQ(gif->Width(), 2);
    EXPECT_TRUE(gif->Loops());
    EXPECT_TRUE(gif->Transparent());
    const auto& f = gif->Frames();
    EXPECT_EQ(f[0].Delay, 300);
    EXPECT_EQ(f[1].Delay, 0);
    EXPECT_EQ(f[2].Delay, 70);
    EXPECT_EQ(f[0].TransparentColor, kNoColor);
    EXPECT_EQ(f[2].TransparentIndex, 2);
    EXPECT_EQ(f[2].TransparentColor, 0x00FF00);  // green as a colour value
    EXPECT_EQ(f[2].Disposal, 3);
    EXPECT_EQ((Rect{f[1].Left, f[1].Top, f[1].Left + f[1].Width, f[1].Top + f[1].Height}), (Rect{1, 0, 2, 2}));

    plan.Loops = false;
    plan.Frames[2].TransparentIndex = -1;
    const auto plain = Gif(plan);
    EXPECT_FALSE(plain->Loops());
    EXPECT_FALSE(plain->Transparent());
}

TEST(GifImage, DamageAfterTheFirstFrameKeepsTheFramesBefore) {
    const std::vector<uint8_t> bytes = test::EncodeAnimatedGif(
        Plan(8, 8, {GifFramePlan::Solid(0, 0, 8, 8, 1), GifFramePlan::Solid(0, 0, 8, 8, 2),
                    GifFramePlan::Solid(0, 0, 8, 8, 3)}));
    // Cut inside the last frame's data: its index entry stays, its rows are lost.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 6);
    const auto gif = GifImage::FromBytes(cut, "cut.gif");
    ASSERT_GE(gif->FrameCount(), 2u);
    GifAnimator animator(gif);
    EXPECT_EQ(animator.Render(1).Pixel(4, 4), kGreen);
    // Nothing but a header is no GIF.
    EXPECT_THROW(GifImage::FromBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20), "x.gif"), PictureError);
}

// Two frames over a 4 x 1 screen: frame 0 red over the left three pixels with disposal d, frame 1
// green at x = 3. Frame 1 shows what frame 0's disposal left.
TEST(GifAnimator, DisposalOfTheFrameBefore) {
    struct Case {
        const char* name;
        int disposal;
        bool transparentGif;
        std::vector<uint32_t> frame1;
    };
    const Case cases[] = {
        {"unspecified keeps", 0, false, {kRed, kRed, kRed, kGreen}},
        {"keep", 1, false, {kRed, kRed, kRed, kGreen}},
        {"background, opaque GIF: the background colour", 2, false, {kBlue, kBlue, kBlue, kGreen}},
        {"background, transparent GIF: see-through", 2, true, {0x0u, 0x0u, 0x0u, kGreen}},
        {"previous: what was there before frame 0", 3, false, {kBlue, kBlue, kBlue, kGreen}},
    };
    for (const Case& c : cases) {
        GifFramePlan f0 = GifFramePlan::Solid(0, 0, 3, 1, 1);
        f0.Disposal = c.disposal;
        GifFramePlan f1 = GifFramePlan::Solid(3, 0, 1, 1, 2);
        if (c.transparentGif) f1.TransparentIndex = 0;  // black: used by no pixel
        GifAnimator animator(Gif(Plan(4, 1, {f0, f1})));
        EXPECT_EQ(Row(animator.Render(1), 0), c.frame1) << c.name;
    }
}

// Restore-to-previous brings back the frames before it, not the background.
TEST(GifAnimator, RestoreToPreviousBringsBackTheEarlierFrames) {
    GifFramePlan f0 = GifFramePlan::Solid(0, 0, 4, 1, 1);
    GifFramePlan f1 = GifFramePlan::Solid(1, 0, 2, 1, 2);
    f1.Disposal = 3;
    GifFramePlan f2 = GifFramePlan::Solid(3, 0, 1, 1, 0);
    GifAnimator animator(Gif(Plan(4, 1, {f0, f1, f2})));
    EXPECT_EQ(Row(animator.Render(1), 0), (std::vector<uint32_t>{kRed, kGreen, kGreen, kRed}));
    EXPECT_EQ(Row(animator.Render(2), 0), (std::vector<uint32_t>{kRed, kRed, kRed, kBlack}));
    // Back to the start and forward again gives the same frames.
    EXPECT_EQ(Row(animator.Render(0), 0), (std::vector<uint32_t>{kRed, kRed, kRed, kRed}));
    EXPECT_EQ(Row(animator.Render(2), 0), (std::vector<uint32_t>{kRed, kRed, kRed, kBlack}));
}

// Transparent pixels keep what lies below; uncovered parts carry the frame's transparent colour
// with alpha 0; frames are clipped to the screen.
TEST(GifAnimator, TransparencyAndClipping) {
    GifFramePlan f0 = GifFramePlan::Solid(0, 0, 2, 1, 1);
    f0.TransparentIndex = 3;
    GifFramePlan f1 = GifFramePlan::Solid(0, 0, 5, 1, 2);
    f1.Indices = {0, 0, 0, 2, 2};  // black is transparent here; the last pixel is off the screen
    f1.TransparentIndex = 0;
    GifAnimator animator(Gif(Plan(4, 1, {f0, f1})));
    EXPECT_EQ(Row(animator.Render(0), 0), (std::vector<uint32_t>{kRed, kRed, 0x0000FFu, 0x0000FFu}));
    EXPECT_EQ(Row(animator.Render(1), 0), (std::vector<uint32_t>{kRed, kRed, 0x0u, kGreen}));
}

TEST(GifAnimator, ClearTransparentColorCutsOnlyTheKey) {
    Bitmap32 b(3, 1);
    b.SetPixel(0, 0, 0x0000FF00u);
    b.SetPixel(1, 0, 0xFF00FF00u);  // the same colour, opaque: kept
    b.SetPixel(2, 0, 0xFF123456u);
    ClearTransparentColor(b, 0x0000FF00u, 0xFF404040u);
    EXPECT_EQ(Row(b, 0), (std::vector<uint32_t>{0x00404040u, 0xFF00FF00u, 0xFF123456u}));
}

TEST(GifAnimator, ComposedFramePatchCoversOnlyThePlacement) {
    Bitmap32 backdrop(10, 6);
    FillRect(backdrop, backdrop.BoundsRect(), 0xFF202020u);
    Bitmap32 frame(2, 2);
    FillRect(frame, frame.BoundsRect(), kRed);
    frame.SetPixel(1, 1, 0x00000000u);
    // Placed partly off the right edge and scaled 2x: the patch is the visible part.
    GifFramePatch patch = ComposeGifFrame(frame, true, backdrop, Rect{8, 2, 12, 6});
    EXPECT_EQ(patch.Area, (Rect{8, 2, 10, 6}));
    EXPECT_EQ(patch.Pixels.Pixel(0, 0), kRed);
    patch = ComposeGifFrame(frame, true, backdrop, Rect{6, 2, 10, 6});
    EXPECT_EQ(patch.Pixels.Pixel(3, 3), 0xFF202020u);  // under the transparent corner
    Bitmap32 opaque(2, 2);
    FillRect(opaque, opaque.BoundsRect(), kGreen);
    EXPECT_EQ(ComposeGifFrame(opaque, false, backdrop, Rect{0, 0, 4, 4}).Pixels.Pixel(3, 3), kGreen);
    EXPECT_TRUE(ComposeGifFrame(opaque, false, backdrop, Rect{20, 20, 24, 24}).Area.IsEmpty());
}

// Frames composed by another tool from its own GIF, as raw RGBA at full size, one after another.
class OtherToolGif : public ::testing::Test {
protected:
    void Run(const std::vector<std::string>& args) {
        const test::ProcessResult r = test::RunProcess(args);
        ASSERT_EQ(r.status, 0) << args[0] << ": " << r.err;
    }

    // Every frame of ours against the tool's: opaque pixels exactly, transparent ones as transparent.
    void ExpectSameFrames(const std::string& gifPath, const std::string& rgbaPath) {
        const auto gif = GifImage::Read(gifPath);
        const std::vector<uint8_t> theirs = test::ReadFileBytes(rgbaPath);
        const size_t frameBytes = static_cast<size_t>(gif->Width()) * gif->Height() * 4;
        ASSERT_EQ(theirs.size(), frameBytes * gif->FrameCount());
        GifAnimator animator(gif);
        for (size_t k = 0; k < gif->FrameCount(); ++k) {
            const Bitmap32 ours = animator.Render(k);
            int differing = 0;
            for (int y = 0; y < gif->Height(); ++y)
                for (int x = 0; x < gif->Width(); ++x) {
                    const uint8_t* p = theirs.data() + k * frameBytes + (static_cast<size_t>(y) * gif->Width() + x) * 4;
                    const uint32_t want = p[3] == 0 ? 0u : 0xFF000000u | p[0] << 16 | p[1] << 8 | p[2];
                    const uint32_t got = ours.Pixel(x, y) >> 24 == 0 ? 0u : ours.Pixel(x, y);
                    if (got != want && differing++ < 3)
                        ADD_FAILURE() << "frame " << k << " (" << x << ", " << y << "): ours " << std::hex << got
                                      << ", theirs " << want;
                }
            EXPECT_EQ(differing, 0) << "frame " << k;
        }
    }

    test::TempDir dir_;
};

// Every disposal method and a frame with transparent parts, by ImageMagick.
TEST_F(OtherToolGif, ImageMagickDisposalAndTransparency) {
    const std::string gif = dir_.File("im.gif"), rgba = dir_.File("im.rgba");
    Run({"convert", "-dispose", "none", "-delay", "10", "-size", "40x30", "xc:red",                   //
         "-dispose", "previous", "-page", "+5+5", "-size", "10x10", "xc:lime",                        //
         "-dispose", "background", "-page", "+20+10", "(", "-size", "12x8", "xc:none", "-fill", "blue",  //
         "-draw", "rectangle 2,2 9,5", ")",                                                           //
         "-dispose", "none", "-page", "+0+20", "(", "-size", "40x10", "xc:none", "-fill", "yellow",      //
         "-draw", "rectangle 0,0 19,9", ")",                                                          //
         "-dispose", "undefined", "-page", "+30+0", "-size", "6x6", "xc:white", "-loop", "0", gif});
    Run({"convert", gif, "-coalesce", "rgba:" + rgba});
    ExpectSameFrames(gif, rgba);
}

// ffmpeg's encoder writes only the changed rectangle of each frame, with unchanged pixels
// transparent; its decoder composes them.
TEST_F(OtherToolGif, FfmpegChangedRectanglesAndTransparency) {
    const std::string gif = dir_.File("ff.gif"), rgba = dir_.File("ff.rgba");
    Run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=5", "-t", "1.2", "-y", gif});
    Run({"ffmpeg", "-v", "error", "-i", gif, "-f", "rawvideo", "-pix_fmt", "rgba", "-y", rgba});
    ExpectSameFrames(gif, rgba);
}

}  // namespace
}  // namespace qs
