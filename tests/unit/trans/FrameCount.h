#pragma once
// Plays an effect to its end without keeping its frames, for frame counts at full screen sizes.
#include <chrono>

#include "TransitionHarness.h"

namespace qs::test {

struct PlayedCount {
    int Frames = 0;
    bool EndsWithPicture = false;  // the final full copy left exactly the new picture
};

// Old picture black, new picture white, no pacing.
inline PlayedCount CountFrames(int effect, int w, int h, int steps) {
    ClearTransitionFlags();
    BitmapSurface target(Solid(w, h, kBlack));
    const Bitmap32 picture = Solid(w, h, kWhite);
    QueueDispatcher dispatcher;
    bool finished = false;
    PlayedCount result;
    if (StartTransition(target, dispatcher, picture, effect, 0, steps, false, [&] { finished = true; },
                        [&](int frame) { result.Frames = frame; }))
        dispatcher.PumpUntil([&] { return finished; }, std::chrono::seconds(120));
    result.EndsWithPicture = finished && target.Pixels() == picture;
    return result;
}

struct FrameCountCase {
    int Effect, Width, Height, Steps, Frames;
};

inline std::ostream& operator<<(std::ostream& os, const FrameCountCase& c) {
    return os << "effect " << c.Effect << " at " << c.Width << "x" << c.Height << ", s = " << c.Steps;
}

class FrameCounts : public ::testing::TestWithParam<FrameCountCase> {
protected:
    void SetUp() override { ClearTransitionFlags(); }
};

}  // namespace qs::test
