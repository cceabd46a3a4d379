/*
 * Runs the transition engine with its real worker thread and checks what ends up on the surface.
 * Play starts a transition, pumps the dispatcher until the end notification and keeps a copy of
 * the surface for each frame. Tests steer a running transition by setting global flags from the
 * onFrame callback at a chosen frame, and watch TransitionBusy and TransitionWorker to see whether
 * one is active. The last part needs no worker: it checks how a speed level and a width become a
 * step count.
 */
#include <gtest/gtest.h>

#include <thread>

#include "TransitionHarness.h"
#include "trans/EffectSelection.h"

namespace qs::test {
namespace {

using Engine = TransitionHarness;

TEST_F(Engine, EffectZeroCopiesAtOnceWithoutWorker) {
    BitmapSurface target(Solid(16, 12, kBlack));
    Bitmap32 picture = Solid(16, 12, kWhite);
    bool called = false;
    // False means that no worker was started and no end notification will come, so a caller must
    // check the result before waiting, as Play does.
    bool worker = StartTransition(target, dispatcher, picture, 0, 9, 40, false, [&] { called = true; });
    EXPECT_FALSE(worker);
    EXPECT_EQ(target.Pixels(), picture);
    EXPECT_FALSE(TransitionBusy);
    EXPECT_EQ(TransitionWorker.load(), nullptr);
    // Nothing was queued for later either.
    dispatcher.PumpUntil([&] { return called; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(called);
}

// The harness already derives from testing::Test, so only the parameter interface is mixed in;
// TestWithParam would bring in a second Test base.
class OutOfRange : public TransitionHarness, public ::testing::WithParamInterface<int> {};

TEST_P(OutOfRange, PlaysSomeEffectThenTheFullPicture) {
    BitmapSurface target(Solid(40, 30, kBlack));
    Bitmap32 picture = Solid(40, 30, kWhite);
    Play(target, picture, GetParam(), 8);
    EXPECT_TRUE(started);
    // Which effect replaces the bad id is left open, so no exact frame count can be expected.
    EXPECT_GE(frames.size(), 1u);
    EXPECT_EQ(target.Pixels(), picture);
    EXPECT_FALSE(TransitionBusy);
    EXPECT_EQ(TransitionWorker.load(), nullptr);
}

// 121 is the first id past the table, 255 the largest value a selection byte can hold, and
// INT32_MIN overflows if negated.
INSTANTIATE_TEST_SUITE_P(Ids, OutOfRange, ::testing::Values(121, -1, 255, INT32_MIN));

TEST_F(Engine, BusyAndWorkerWhileRunning) {
    BitmapSurface target(Solid(20, 10, kBlack));
    bool sawBusy = false, sawWorker = false;
    // Sampled inside the callback because both are cleared once the transition ends. Each frame
    // overwrites the values, so the last frame decides.
    onFrame = [&](int) {
        sawBusy = TransitionBusy;
        sawWorker = TransitionWorker.load() != nullptr;
    };
    Play(target, Solid(20, 10, kWhite), 5, 8);
    EXPECT_TRUE(sawBusy);
    EXPECT_TRUE(sawWorker);
}

TEST_F(Engine, SkipEndsWithinAFrameWithTheFullPicture) {
    BitmapSurface target(Solid(100, 40, kBlack));
    Bitmap32 picture = Solid(100, 40, kWhite);
    onFrame = [](int frame) {
        if (frame == 3) TransitionSkip = true;
    };
    // Left alone, this effect draws 9 * 10 + 40 = 130 frames at 40 steps, so stopping near frame 3
    // is clearly early.
    Play(target, picture, 14, 40, 1);  // Falling Columns: 400 frames when left alone
    // Allows one frame beyond the one that set the flag.
    EXPECT_LE(frames.size(), 4u);
    // The last frame is still partial, so the full picture must come from the final copy.
    EXPECT_NE(frames.back(), picture);
    EXPECT_EQ(target.Pixels(), picture);
}

TEST_F(Engine, AbortWithNoFinalCopyKeepsTheLastPartialFrame) {
    BitmapSurface target(Solid(100, 40, kBlack));
    Bitmap32 picture = Solid(100, 40, kWhite);
    onFrame = [](int frame) {
        if (frame == 2) {
            // Set before the abort, so a worker that sees the abort already finds this flag.
            // TearDown resets it.
            TransitionNoFinalCopy = true;
            TransitionAbort = true;
        }
    };
    Play(target, picture, 5, 40, 1);
    ASSERT_LE(frames.size(), 3u);
    EXPECT_EQ(target.Pixels(), frames.back());
    EXPECT_NE(target.Pixels(), picture);
    EXPECT_FALSE(TransitionBusy);
}

TEST_F(Engine, AbortWithoutNoFinalCopyStillEndsWithThePicture) {
    BitmapSurface target(Solid(100, 40, kBlack));
    Bitmap32 picture = Solid(100, 40, kWhite);
    onFrame = [](int frame) {
        if (frame == 2) TransitionAbort = true;
    };
    Play(target, picture, 9, 40, 1);
    EXPECT_LE(frames.size(), 3u);
    EXPECT_EQ(target.Pixels(), picture);
}

TEST_F(Engine, SmallerPictureChangesOnlyItsRectangle) {
    // Neither black nor white, so a stray write of either colour outside the picture's rectangle
    // shows up.
    constexpr uint32_t kGrey = 0xFF123456u;
    // Effect 0 draws no frames, so for it the loop over frames is empty and only the final check
    // counts.
    for (int effect : {0, 1, 10, 19, 20}) {
        SCOPED_TRACE(effect);
        BitmapSurface target(Solid(64, 48, kGrey));
        Play(target, Solid(40, 30, kWhite), effect, 8);
        for (const Bitmap32& shown : frames)
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x)
                    if (x >= 40 || y >= 30) {
                        ASSERT_EQ(shown.Pixel(x, y), kGrey) << x << "," << y;
                    }
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(target.Pixels().Pixel(x, y), x < 40 && y < 30 ? kWhite : kGrey) << x << "," << y;
        // Play only appends to frames, so the next effect would otherwise be checked against old
        // ones too.
        frames.clear();
    }
}

TEST_F(Engine, CallerMayFreeThePictureAtOnce) {
    BitmapSurface target(Solid(30, 20, kBlack));
    auto picture = std::make_unique<Bitmap32>(Solid(30, 20, kWhite));
    finished = false;
    // Started directly because Play would hold on to the picture until the end. finished and
    // started are set by hand so that TearDown still waits for the worker if the test stops early.
    started = StartTransition(target, dispatcher, *picture, 7, 1, 8, false, [this] { finished = true; });
    // The worker may still be drawing at this point, so the engine must not depend on the caller's
    // bitmap after the start call returns.
    picture.reset();
    ASSERT_TRUE(dispatcher.PumpUntil([this] { return finished; }, std::chrono::seconds(20)));
    EXPECT_EQ(target.Pixels(), Solid(30, 20, kWhite));
}

TEST_F(Engine, PacingKeepsTheFramesComing) {
    // With a frame period the worker still plays every frame to the end.
    BitmapSurface target(Solid(20, 8, kBlack));
    Play(target, Solid(20, 8, kWhite), 1, 4, 9);
    EXPECT_EQ(frames.size(), 4u);
    EXPECT_EQ(target.Pixels(), Solid(20, 8, kWhite));
}

TEST_F(Engine, WaitProcessesEventsUntilTheEnd) {
    BitmapSurface target(Solid(20, 8, kBlack));
    bool called = false;
    // With the wait argument true the call pumps events itself and returns when the transition is
    // over, hence the checks straight after it.
    EXPECT_TRUE(StartTransition(target, dispatcher, Solid(20, 8, kWhite), 6, 0, 8, true, [&] { called = true; }));
    EXPECT_FALSE(TransitionBusy);
    EXPECT_EQ(target.Pixels(), Solid(20, 8, kWhite));
    started = true;
    // Lets TearDown return at once, as this test bypasses Play.
    finished = true;
    // The notification may still be queued when the call returns. It refers to a local variable,
    // so it has to run before the test ends.
    dispatcher.PumpUntil([&] { return called; }, std::chrono::seconds(20));
    EXPECT_TRUE(called);
}

TEST_F(Engine, StepsBelowFourAreTakenAsFour) {
    for (int steps : {0, -5, 1, 3}) {
        BitmapSurface target(Solid(20, 8, kBlack));
        Play(target, Solid(20, 8, kWhite), 5, steps);
        // Effect 5 draws one frame per step, so the frame count shows the raised step count.
        EXPECT_EQ(frames.size(), 4u) << steps;
        EXPECT_EQ(TransitionSteps, 4);
        frames.clear();
    }
}

TEST_F(Engine, EmptyPictureEndsCleanly) {
    BitmapSurface target(Solid(8, 8, kBlack));
    Play(target, Bitmap32(), 14, 8);
    // Play resets finished first, so true here shows that a worker was started and reported its
    // end although there was nothing to draw.
    EXPECT_TRUE(finished);
    EXPECT_EQ(target.Pixels(), Solid(8, 8, kBlack));
}

TEST_F(Engine, BackToBackTransitions) {
    BitmapSurface target(Solid(30, 10, kBlack));
    for (int round = 0; round < 20; ++round) {
        // Starts with white on black and then alternates, so each round has to change every pixel.
        uint32_t colour = round % 2 ? kBlack : kWhite;
        // Rounds 0 to 19 play effects 1 to 20.
        Play(target, Solid(30, 10, colour), 1 + round % 22, 4);
        ASSERT_EQ(target.Pixels(), Solid(30, 10, colour)) << round;
    }
}

struct StepsCase {
    int Level;
    int Width;
    int Steps;
};

class StepsForSpeedTable : public ::testing::TestWithParam<StepsCase> {};

TEST_P(StepsForSpeedTable, Value) {
    const StepsCase& c = GetParam();
    EXPECT_EQ(StepsForSpeed(c.Level, c.Width), c.Steps) << "level " << c.Level << " width " << c.Width;
}

// Widths 800 and 1024 have step counts of their own: level 2 at 800 gives 600, not 800 / 2.
// Elsewhere 1920 at level 7 is 274, rounded down to 272, and 1366 at level 3 is 455, giving 452.
// Width 30 at level 10 is 3, which rounds down to 0 and is raised to 4.
INSTANTIATE_TEST_SUITE_P(
    Widths, StepsForSpeedTable,
    ::testing::Values(StepsCase{1, 800, 800}, StepsCase{2, 800, 600}, StepsCase{3, 800, 400}, StepsCase{4, 800, 200},
                      StepsCase{5, 800, 100}, StepsCase{6, 800, 60}, StepsCase{7, 800, 40}, StepsCase{8, 800, 20},
                      StepsCase{9, 800, 8}, StepsCase{10, 800, 4}, StepsCase{1, 1024, 1024},
                      StepsCase{2, 1024, 768}, StepsCase{3, 1024, 400}, StepsCase{4, 1024, 256},
                      StepsCase{5, 1024, 128}, StepsCase{6, 1024, 64}, StepsCase{7, 1024, 32},
                      StepsCase{8, 1024, 16}, StepsCase{9, 1024, 8}, StepsCase{10, 1024, 4},
                      // Other widths: (w div L) down to a multiple of 4.
                      StepsCase{1, 1920, 1920}, StepsCase{4, 1920, 480}, StepsCase{7, 1920, 272},
                      StepsCase{10, 1920, 192}, StepsCase{3, 1366, 452}, StepsCase{9, 119, 12},
                      // Clamps: levels into 1..10, at least 4 steps.
                      StepsCase{0, 800, 800}, StepsCase{-3, 1920, 1920}, StepsCase{11, 1024, 4},
                      StepsCase{99, 1920, 192}, StepsCase{10, 30, 4}, StepsCase{1, 0, 4}, StepsCase{5, -100, 4}));

}  // namespace
}  // namespace qs::test
