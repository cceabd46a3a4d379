// The GIF animation on a fake clock: when each frame is drawn, what the frame delays, the repeat
// block and a delay of 0 do, and where on the display the frames land.
#include <gtest/gtest.h>

#include <vector>

#include "GifFiles.h"
#include "core/Raster.h"
#include "host/GifAnimation.h"
#include "runloop_fakes.h"
#include "trans/BitmapSurface.h"

namespace qs {
namespace {

using test::AnimatedGifPlan;
using test::GifFramePlan;
using testing::FakeClock;
using testing::FakeTimer;

constexpr uint32_t kBackdrop = 0xFF202020u;
// Palette index i is the colour of frame i.
const std::vector<uint32_t> kFrameColours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};

// A 2 x 2 GIF of solid frames with the given delays (ms, multiples of 10), frame i in colour i.
std::shared_ptr<const GifImage> SolidFrames(const std::vector<int>& delaysMs, bool loops) {
    AnimatedGifPlan plan;
    plan.ScreenWidth = 2;
    plan.ScreenHeight = 2;
    plan.Palette = kFrameColours;
    plan.Loops = loops;
    for (size_t i = 0; i < delaysMs.size(); ++i) {
        GifFramePlan f = GifFramePlan::Solid(0, 0, 2, 2, static_cast<uint8_t>(i));
        f.DelayCs = delaysMs[i] / 10;
        plan.Frames.push_back(f);
    }
    return GifImage::FromBytes(test::EncodeAnimatedGif(plan), "frames.gif");
}

class GifAnimationTest : public ::testing::Test {
protected:
    GifAnimationTest() : timer_(clock_), display_(8, 6), backdrop_(8, 6), animation_(timer_) {
        clock_.Add(&timer_);
        FillRect(backdrop_, backdrop_.BoundsRect(), kBackdrop);
        display_.Pixels() = backdrop_;
    }

    void Load(std::shared_ptr<const GifImage> gif) { animation_.LoadGif(std::move(gif), {&display_, &backdrop_, kPlace, 0}); }

    // The frame on the display by its colour index; -1 for anything else.
    int Shown() const {
        const uint32_t c = display_.Pixels().Pixel(kPlace.Left, kPlace.Top) & 0xFFFFFF;
        for (size_t i = 0; i < kFrameColours.size(); ++i)
            if (kFrameColours[i] == c) return static_cast<int>(i);
        return -1;
    }

    static constexpr Rect kPlace{2, 1, 6, 5};
    FakeClock clock_;
    FakeTimer timer_;
    BitmapSurface display_;
    Bitmap32 backdrop_;
    GifAnimation animation_;
};

// 100, 200, 300 ms, looping: frame 0 is redrawn 1 ms after the start, then frame 1 after 200 ms,
// frame 2 after 300 ms, frame 0 after 100 ms, and so on.
TEST_F(GifAnimationTest, EachFrameWaitsForTheDelayOfTheFrameAfterIt) {
    Load(SolidFrames({100, 200, 300}, true));
    animation_.AnimateGif();
    // When each tick comes and the frame it draws.
    struct Tick {
        int64_t at;
        int frame;
    };
    const Tick ticks[] = {{1, 0}, {201, 1}, {501, 2}, {601, 0}, {801, 1}, {1101, 2}, {1201, 0}};
    for (const Tick& t : ticks) {
        ASSERT_TRUE(timer_.Armed()) << "before " << t.at;
        EXPECT_EQ(timer_.Due(), t.at);
        EXPECT_EQ(animation_.GifFrameIndex(), t.frame);
        clock_.Advance(timer_.Due() - clock_.Now());
        EXPECT_EQ(Shown(), t.frame) << "at " << t.at;
    }
}

TEST_F(GifAnimationTest, WithoutTheRepeatBlockTheLastFrameStays) {
    Load(SolidFrames({100, 200, 300}, false));
    animation_.AnimateGif();
    clock_.Advance(501);
    EXPECT_EQ(Shown(), 2);
    EXPECT_FALSE(timer_.Enabled());
    clock_.Advance(10000);
    EXPECT_EQ(Shown(), 2);
}

// A delay of 0 arms the timer with 0, which never fires: the frame before it stays.
TEST_F(GifAnimationTest, ADelayOfZeroEndsTheAnimation) {
    Load(SolidFrames({100, 200, 0, 300}, true));
    animation_.AnimateGif();
    clock_.Advance(201);
    EXPECT_EQ(Shown(), 1);
    EXPECT_EQ(animation_.GifFrameIndex(), 2);
    EXPECT_TRUE(timer_.Enabled());
    EXPECT_EQ(timer_.Interval(), 0);
    clock_.Advance(10000);
    EXPECT_EQ(Shown(), 1);
}

TEST_F(GifAnimationTest, ASingleFrameStartsNoTimer) {
    Load(SolidFrames({100}, true));
    animation_.AnimateGif();
    EXPECT_FALSE(timer_.Enabled());
    clock_.Advance(1000);
    EXPECT_EQ(display_.Pixels(), backdrop_);  // the composed first frame is left as it is
}

TEST_F(GifAnimationTest, StopGifStopsTheFramesAndDropsTheGif) {
    Load(SolidFrames({100, 100}, true));
    animation_.AnimateGif();
    clock_.Advance(1);
    animation_.StopGif();
    EXPECT_FALSE(timer_.Enabled());
    EXPECT_FALSE(animation_.Loaded());
    const Bitmap32 before = display_.Pixels();
    clock_.Advance(1000);
    EXPECT_EQ(display_.Pixels(), before);
    animation_.AnimateGif();  // nothing loaded: nothing starts
    EXPECT_FALSE(timer_.Enabled());
}

// Frames land in the placement over the backdrop; the rest of the display is not touched.
TEST_F(GifAnimationTest, FramesCoverOnlyThePlacement) {
    Load(SolidFrames({100, 100}, true));
    FillRect(display_.Pixels(), {0, 0, 1, 1}, 0xFF777777u);  // something the animation must leave
    animation_.AnimateGif();
    clock_.Advance(101);
    const Bitmap32& d = display_.Pixels();
    for (int y = 0; y < d.Height(); ++y)
        for (int x = 0; x < d.Width(); ++x) {
            const bool inside = x >= kPlace.Left && x < kPlace.Right && y >= kPlace.Top && y < kPlace.Bottom;
            const uint32_t want = inside ? 0xFF000000u | kFrameColours[1] : (x == 0 && y == 0 ? 0xFF777777u : kBackdrop);
            EXPECT_EQ(d.Pixel(x, y), want) << x << ", " << y;
        }
}

// Transparent parts of a frame show the backdrop, not the frame before.
TEST_F(GifAnimationTest, TransparentPartsShowTheBackdrop) {
    AnimatedGifPlan plan;
    plan.ScreenWidth = 2;
    plan.ScreenHeight = 2;
    plan.Palette = kFrameColours;
    GifFramePlan f0 = GifFramePlan::Solid(0, 0, 2, 2, 0);
    f0.Disposal = 2;
    GifFramePlan f1 = GifFramePlan::Solid(0, 0, 2, 2, 1);
    f1.Indices = {1, 3, 3, 3};
    f1.TransparentIndex = 3;
    plan.Frames = {f0, f1};
    Load(GifImage::FromBytes(test::EncodeAnimatedGif(plan), "t.gif"));
    animation_.AnimateGif();
    clock_.Advance(101);
    EXPECT_EQ(display_.Pixels().Pixel(kPlace.Left, kPlace.Top), 0xFF00FF00u);
    EXPECT_EQ(display_.Pixels().Pixel(kPlace.Right - 1, kPlace.Bottom - 1), kBackdrop);
}

}  // namespace
}  // namespace qs
