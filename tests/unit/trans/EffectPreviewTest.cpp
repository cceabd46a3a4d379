/*
 * Drives the effect preview by hand: a list click records a request, and a later timer tick with a
 * row index starts the transition. The tests read global transition flags, which the harness
 * clears before each test. The two sample pictures take turns, so the picture left on the surface
 * tells which play produced it.
 */
#include <gtest/gtest.h>

#include "TransitionHarness.h"
#include "trans/EffectPreview.h"

namespace qs::test {
namespace {

class Preview : public TransitionHarness {
protected:
    // Owned by the fixture, so it outlives the preview that each test creates locally.
    BitmapSurface target{EffectPreview::kWidth, EffectPreview::kHeight};

    void WaitIdle() {
        // Pumps instead of sleeping, because this thread plays the user-interface thread. A failed
        // ASSERT only leaves WaitIdle; the calling test goes on.
        ASSERT_TRUE(dispatcher.PumpUntil([] { return !TransitionBusy; }, std::chrono::seconds(30)));
    }
};

TEST_F(Preview, NothingPlaysWithoutAClick) {
    EffectPreview preview(target, dispatcher);
    preview.TimerTick(4);
    EXPECT_FALSE(TransitionBusy);
    EXPECT_EQ(target.Pixels(), Bitmap32(EffectPreview::kWidth, EffectPreview::kHeight));
}

TEST_F(Preview, ClickThenTickPlaysTheRowToTheSamplesInTurn) {
    EffectPreview preview(target, dispatcher);
    preview.ListClicked();
    // The click raises the abort flag even when idle; during a play the same flag cuts the effect
    // short.
    EXPECT_TRUE(TransitionAbort);
    preview.TimerTick(4);
    EXPECT_TRUE(TransitionBusy);
    EXPECT_EQ(TransitionSteps, 32);
    EXPECT_FALSE(preview.Requested());
    WaitIdle();
    EXPECT_EQ(target.Pixels(), EffectPreview::SamplePicture(0));
    preview.ListClicked();
    preview.TimerTick(4);
    WaitIdle();
    EXPECT_EQ(target.Pixels(), EffectPreview::SamplePicture(1));
}

TEST_F(Preview, NoCurrentRowKeepsTheRequest) {
    EffectPreview preview(target, dispatcher);
    preview.ListClicked();
    preview.TimerTick(-1);
    EXPECT_FALSE(TransitionBusy);
    EXPECT_TRUE(preview.Requested());
    preview.TimerTick(0);
    EXPECT_FALSE(preview.Requested());
    WaitIdle();
}

TEST_F(Preview, ClickWhileRunningStopsItWithTheFullSampleThenPlaysAgain) {
    EffectPreview preview(target, dispatcher);
    preview.ListClicked();
    // Row 13 is effect 14, as ids start at 1. With 32 steps it draws 9 * 8 + 32 = 104 frames, long
    // enough for the second click to land mid-play.
    preview.TimerTick(13);  // Falling Columns: 104 frames of 10 ms
    ASSERT_TRUE(TransitionBusy);
    preview.ListClicked();
    // A tick while the worker still runs does nothing; the request waits.
    preview.TimerTick(13);
    EXPECT_TRUE(preview.Requested());
    WaitIdle();
    EXPECT_EQ(target.Pixels(), EffectPreview::SamplePicture(0));
    preview.TimerTick(13);
    EXPECT_TRUE(TransitionBusy);
    WaitIdle();
    EXPECT_EQ(target.Pixels(), EffectPreview::SamplePicture(1));
}

TEST_F(Preview, ClosingWhileRunningWaitsForTheWorker) {
    {
        EffectPreview preview(target, dispatcher);
        preview.ListClicked();
        preview.TimerTick(15);
        ASSERT_TRUE(TransitionBusy);
    }
    // Nothing pumps after the scope ends, so the flag can only be clear here if the destructor saw
    // the worker out.
    EXPECT_FALSE(TransitionBusy);
}

TEST(PreviewSamples, DistinctAndOpaque) {
    Bitmap32 a = EffectPreview::SamplePicture(0), b = EffectPreview::SamplePicture(1);
    EXPECT_EQ(a.Width(), EffectPreview::kWidth);
    EXPECT_EQ(a.Height(), EffectPreview::kHeight);
    EXPECT_NE(a, b);
    for (const Bitmap32* p : {&a, &b})
        for (int y = 0; y < p->Height(); ++y)
            for (int x = 0; x < p->Width(); ++x) ASSERT_EQ(p->Pixel(x, y) >> 24, 0xFFu);
}

}  // namespace
}  // namespace qs::test
