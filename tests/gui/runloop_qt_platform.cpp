// The show's Qt parts offscreen: the screen surface's pixels as painted, the main timer's rules,
// and the dispatcher that runs a worker's copies on the user-interface thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <atomic>
#include <thread>

#include "Pump.h"
#include "core/Raster.h"
#include "platform/QtSurface.h"
#include "platform/QtTimer.h"
#include "platform/QtUiDispatcher.h"

namespace qs {
namespace {

// Long enough for a timer tick or a posted call on a busy machine.
constexpr int kWaitMs = 5000;

TEST(QtSurfaceTest, PaintsItsPixelsOpaqueAndExact) {
    QtSurface surface;
    surface.resize(40, 30);
    surface.Resize(40, 30);
    Bitmap32 picture(10, 10);
    // Alpha 0 in the picture must not make the screen transparent or darker.
    FillRect(picture, picture.BoundsRect(), 0x00336699);
    surface.CopyRect({5, 5, 15, 15}, picture, picture.BoundsRect());
    const QImage shown = surface.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(5, 5) & 0xFFFFFF, 0x336699u);
    EXPECT_EQ(shown.pixel(14, 14) & 0xFFFFFF, 0x336699u);
    EXPECT_EQ(shown.pixel(15, 15) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(shown.pixel(4, 5) & 0xFFFFFF, 0x000000u);
}

TEST(QtSurfaceTest, ReadPixelsOutsideTheSurfaceAreTransparentBlack) {
    QtSurface surface;
    surface.Resize(8, 8);
    const Bitmap32 read = surface.ReadPixels({-2, -2, 4, 4});
    ASSERT_EQ(read.Width(), 6);
    EXPECT_EQ(read.Pixel(0, 0), 0x00000000u);
    EXPECT_EQ(read.Pixel(2, 2), 0xFF000000u);  // a fresh surface is opaque black
}

TEST(QtSurfaceTest, ScaledCopyFillsTheDestination) {
    QtSurface surface;
    surface.Resize(20, 20);
    Bitmap32 picture(2, 2);
    FillRect(picture, picture.BoundsRect(), 0xFFFF0000);
    surface.CopyRect({0, 0, 20, 20}, picture, picture.BoundsRect());
    const Bitmap32 read = surface.ReadPixels({0, 0, 20, 20});
    EXPECT_EQ(read.Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(read.Pixel(19, 19), 0xFFFF0000u);
}

TEST(QtTimerTest, IntervalZeroNeverFiresAndAPositiveOneTicksUntilSwitchedOff) {
    QtTimer timer;
    int ticks = 0;
    timer.SetOnTimer([&] { ++ticks; });
    timer.SetInterval(0);
    timer.SetEnabled(true);
    test::PumpFor(150);
    EXPECT_EQ(ticks, 0);

    timer.SetInterval(30);
    EXPECT_TRUE(timer.Enabled());
    test::PumpUntil([&] { return ticks >= 2; }, kWaitMs);
    EXPECT_GE(ticks, 2);
    timer.SetEnabled(false);
    const int stopped = ticks;
    test::PumpFor(100);
    EXPECT_EQ(ticks, stopped);
}

TEST(QtUiDispatcherTest, WorkerCopiesRunOnTheUiThreadAndTheWorkerWaits) {
    QtUiDispatcher dispatcher;
    std::atomic<bool> ranOnUi{false};
    std::atomic<bool> workerDone{false};
    const auto ui = std::this_thread::get_id();
    std::thread worker([&] {
        dispatcher.RunBlocking([&] { ranOnUi = std::this_thread::get_id() == ui; });
        // RunBlocking returned: the call has run.
        workerDone = ranOnUi.load();
    });
    test::PumpUntil([&] { return workerDone.load(); }, kWaitMs);
    worker.join();
    EXPECT_TRUE(ranOnUi.load());
    EXPECT_TRUE(workerDone.load());
}

TEST(QtUiDispatcherTest, ClosedDispatcherNeverBlocksAWorker) {
    QtUiDispatcher dispatcher;
    dispatcher.Close();
    bool ran = false;
    std::thread worker([&] { dispatcher.RunBlocking([&] { ran = true; }); });
    worker.join();  // would hang if the closed dispatcher still waited for the UI thread
    EXPECT_FALSE(ran);
}

TEST(QtUiDispatcherTest, PostedWorkRunsLaterOnTheUiThread) {
    QtUiDispatcher dispatcher;
    bool ran = false;
    dispatcher.Post([&] { ran = true; });
    EXPECT_FALSE(ran);
    test::PumpUntil([&] { return ran; }, kWaitMs);
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace qs
