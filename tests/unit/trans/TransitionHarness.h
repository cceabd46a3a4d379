#pragma once
// Plays transitions with the real worker thread onto a headless surface; this test thread is the
// user-interface thread and pumps the dispatcher.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "EngineFlags.h"
#include "TestBitmaps.h"
#include "trans/BitmapSurface.h"
#include "trans/QueueDispatcher.h"
#include "trans/Transition.h"

namespace qs::test {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Pixels as characters: '#' white, '.' black, '?' anything else.
inline char PixelChar(uint32_t p) { return p == kWhite ? '#' : p == kBlack ? '.' : '?'; }

// Row y of a bitmap, left to right.
inline std::string RowText(const Bitmap32& b, int y) {
    std::string s;
    for (int x = 0; x < b.Width(); ++x) s += PixelChar(b.Pixel(x, y));
    return s;
}

// Column x of a bitmap, top to bottom.
inline std::string ColumnText(const Bitmap32& b, int x) {
    std::string s;
    for (int y = 0; y < b.Height(); ++y) s += PixelChar(b.Pixel(x, y));
    return s;
}

// Every row of a bitmap, top to bottom.
inline std::vector<std::string> PictureText(const Bitmap32& b) {
    std::vector<std::string> rows;
    for (int y = 0; y < b.Height(); ++y) rows.push_back(RowText(b, y));
    return rows;
}

class TransitionHarness : public ::testing::Test {
protected:
    void SetUp() override { ClearTransitionFlags(); }
    void TearDown() override {
        // Never leave a worker behind that could outlive the surface.
        TransitionAbort = true;
        dispatcher.PumpUntil([this] { return finished || !started; }, std::chrono::seconds(20));
        TransitionNoFinalCopy = false;
    }

    // Plays effect onto surface (old content as it is) toward picture; returns when the end
    // notification has run. Each frame's surface is kept in frames.
    void Play(BitmapSurface& target, const Bitmap32& picture, int effect, int steps, int framePeriod = 0) {
        surface = &target;
        finished = false;
        started = StartTransition(
            target, dispatcher, picture, effect, framePeriod, steps, false, [this] { finished = true; },
            [this](int frame) {
                frames.push_back(surface->Pixels());
                if (onFrame) onFrame(frame);
            });
        if (started) {
            ASSERT_TRUE(dispatcher.PumpUntil([this] { return finished; }, std::chrono::seconds(60)))
                << "transition did not end";
        }
    }

    QueueDispatcher dispatcher;
    BitmapSurface* surface = nullptr;
    std::vector<Bitmap32> frames;
    std::function<void(int)> onFrame;
    bool finished = false;
    bool started = false;
};

}  // namespace qs::test
