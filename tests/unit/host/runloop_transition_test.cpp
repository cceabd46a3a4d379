// The run loop with the real transition engine on a headless surface: the timer waits for the
// transition's end, and an exit during a transition stops the worker without its final frame.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "core/Bitmap32.h"
#include "core/Raster.h"
#include "host/RunLoop.h"
#include "runloop_fakes.h"
#include "trans/BitmapSurface.h"
#include "trans/QueueDispatcher.h"
#include "trans/Transition.h"

namespace qs {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;
using testing::FakeTimer;
using testing::RecordingWorld;
using testing::SeededRandom;
using testing::ShowOf;

constexpr int kW = 64;
constexpr int kH = 48;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// Compares all 32 bits, alpha included, so only opaque white matches kWhite. On the 64 x 48
// surface a finished slide counts 3072; a smaller count above zero means the slide stopped part
// way.
int CountPixels(const Bitmap32& bitmap, uint32_t argb) {
    int n = 0;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) n += bitmap.Pixel(x, y) == argb;
    return n;
}

class RunLoopTransition : public ::testing::Test {
protected:
    void SetUp() override {
        test::ClearTransitionFlags();
        clock.Add(&timer);
        // Starting from black means that a white pixel found later was drawn by a transition.
        FillRect(surface.Pixels(), surface.Pixels().BoundsRect(), kBlack);
        // Every item is a white picture that arrives by a slide of `steps` steps.
        world.startTransition = [this](int32_t, std::function<void()> onEnd) {
            Bitmap32 picture(kW, kH);
            FillRect(picture, picture.BoundsRect(), kWhite);
            ++started;
            // `steps` is read when an item starts its transition, not here in SetUp, so a test can
            // change it before calling Start. The end callback raises `ended` before it passes
            // control to the loop's own onEnd.
            StartTransition(surface, dispatcher, picture, /*effect=*/1, /*framePeriod=*/9, steps, false,
                            [this, onEnd = std::move(onEnd)] {
                                ++ended;
                                onEnd();
                            });
        };
    }

    void TearDown() override {
        // Never leave a worker behind for the next test.
        dispatcher.PumpUntil([this] { return ended == started; }, 10s);
        // This flag is global and outlives the fixture. An exit during a transition sets it, and a
        // later transition must not inherit it.
        TransitionNoFinalCopy = false;
    }

    // Builds the loop over three items with a fixed seed, then runs Start and FormShow in that
    // order. The fake clock stands still until the test advances it.
    RunLoop& Start(int seconds) {
        RunSettings s;
        s.Seconds = seconds;
        fields.ShowDirect = true;
        loop = std::make_unique<RunLoop>(world, timer, fields, ShowOf(3), s, RunMode{}, SeededRandom(1));
        loop->Start();
        loop->FormShow();
        return *loop;
    }

    int32_t steps = 16;
    int started = 0;
    int ended = 0;
    FakeClock clock;
    FakeTimer timer{clock};
    ItemFields fields;
    RecordingWorld world{fields};
    BitmapSurface surface{kW, kH};
    QueueDispatcher dispatcher;
    // Declared last so that it is destroyed first, before the world, timer and fields it was built
    // with.
    std::unique_ptr<RunLoop> loop;
};

TEST_F(RunLoopTransition, TimerIsOffWhileTheTransitionRunsAndOnWhenItEnds) {
    Start(2);
    // Two seconds of fake time bring up the second item. From here the worker runs in real time,
    // which is why the waits below have a 10 s limit of their own.
    clock.Advance(2000);
    ASSERT_EQ(world.ItemsShown().size(), 2u);
    EXPECT_TRUE(TransitionBusy.load());
    EXPECT_FALSE(timer.Enabled());
    ASSERT_TRUE(dispatcher.PumpUntil([this] { return ended == 1; }, 10s));
    EXPECT_FALSE(TransitionBusy.load());
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 2000);
    EXPECT_EQ(CountPixels(surface.Pixels(), kWhite), kW * kH);  // ended with the full picture
    EXPECT_EQ(world.closes, 0);
}

TEST_F(RunLoopTransition, ExitDuringATransitionStopsWithoutTheFinalFrameThenCloses) {
    steps = 4000;  // long enough to be interrupted mid-way
    Start(2);
    clock.Advance(2000);
    ASSERT_TRUE(TransitionBusy.load());
    // Waits for the first white pixels, so that the exit comes after the worker has drawn
    // something and the count below can be greater than zero.
    ASSERT_TRUE(dispatcher.PumpUntil([&] { return CountPixels(surface.Pixels(), kWhite) > 0; }, 10s));

    InputMessage key;
    key.kind = InputMessage::Kind::KeyDown;
    loop->DeactivateScrSaver(key);
    EXPECT_EQ(world.closes, 0) << "the window waits for the worker";
    EXPECT_EQ(world.passwordChecks, 0);
    EXPECT_TRUE(TransitionAbort.load());
    EXPECT_TRUE(TransitionNoFinalCopy.load());

    // Pumping delivers the worker's end notification. The password check, the exit banner and the
    // close follow from it, once each; none of them may happen while the worker is still drawing.
    ASSERT_TRUE(dispatcher.PumpUntil([&] { return world.closes > 0; }, 10s));
    EXPECT_FALSE(TransitionBusy.load());
    EXPECT_EQ(world.closes, 1);
    EXPECT_EQ(world.passwordChecks, 1);
    EXPECT_EQ(world.exitBanners, 1);
    const int white = CountPixels(surface.Pixels(), kWhite);
    EXPECT_GT(white, 0);
    EXPECT_LT(white, kW * kH) << "the last partial frame stays";
}

TEST_F(RunLoopTransition, ATickDuringTheFinishGoesStraightToTheFinish) {
    steps = 4000;
    Start(2);
    clock.Advance(2000);
    ASSERT_TRUE(TransitionBusy.load());
    InputMessage key;
    key.kind = InputMessage::Kind::KeyDown;
    loop->DeactivateScrSaver(key);
    ASSERT_TRUE(dispatcher.PumpUntil([] { return !TransitionBusy.load(); }, 10s));
    // A tick arriving now (before or after the end notification) only finishes the show.
    const size_t loadsBefore = world.loads.size();
    // The wait above ends as soon as the busy flag drops, so the end notification may or may not
    // have closed the window already. Comparing with the count taken here holds in both cases.
    const int closesBefore = world.closes;
    loop->TimerTimer();
    EXPECT_EQ(world.loads.size(), loadsBefore);
    EXPECT_EQ(world.closes, closesBefore + 1);
}

}  // namespace
}  // namespace qs
