#include "trans/Transition.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <memory>

#include "trans/TransThread.h"

namespace qs {

std::atomic<bool> TransitionBusy{false};
std::atomic<bool> TransitionAbort{false};
std::atomic<bool> TransitionSkip{false};
std::atomic<bool> TransitionNoFinalCopy{false};
std::atomic<int32_t> TransitionSteps{0};
std::atomic<TTransThread*> TransitionWorker{nullptr};

namespace {

uint32_t ClockSeed() {
    return static_cast<uint32_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
}

}  // namespace

bool StartTransition(Surface& target, UiDispatcher& dispatcher, Bitmap32&& picture, int32_t effect,
                     int32_t framePeriod, int32_t steps, bool wait, std::function<void()> onFinished,
                     std::function<void(int frame)> onFrame) {
    TransitionAbort = false;
    TransitionSkip = false;
    TransitionBusy = true;
    // Families divide by the step count and stagger by a quarter of it: fewer than 4 is taken as 4.
    TransitionSteps = std::max(steps, 4);
    if (effect != 0) {
        try {
            auto worker = std::make_shared<TTransThread>(effect, framePeriod, std::move(picture), target, dispatcher,
                                                         std::move(onFinished), ClockSeed());
            worker->SetFrameListener(std::move(onFrame));
            // Published before the thread runs, so that the worker's own clearing at its end wins.
            TransitionWorker = worker.get();
            worker->Start();
            if (wait) WaitTransitionEnd(dispatcher);
            return true;
        } catch (const std::exception&) {
            // No worker could be made (memory, threads): show the picture at once rather than leave
            // TransitionBusy set forever, which would stall the show.
            TransitionWorker = nullptr;
        }
    }
    PlainCopy(target, picture, picture.Width(), picture.Height());
    TransitionBusy = false;
    return false;
}

bool StartTransition(Surface& target, UiDispatcher& dispatcher, const Bitmap32& picture, int32_t effect,
                     int32_t framePeriod, int32_t steps, bool wait, std::function<void()> onFinished,
                     std::function<void(int frame)> onFrame) {
    return StartTransition(target, dispatcher, Bitmap32(picture), effect, framePeriod, steps, wait,
                           std::move(onFinished), std::move(onFrame));
}

bool WaitTransitionEnd(UiDispatcher& dispatcher, std::optional<std::chrono::milliseconds> limit) {
    const auto start = std::chrono::steady_clock::now();
    while (TransitionBusy) {
        if (limit && std::chrono::steady_clock::now() - start >= *limit) return false;
        dispatcher.ProcessEvents();
    }
    return true;
}

void PlainCopy(Surface& target, const Bitmap32& source, int width, int height) {
    try {
        Rect area{0, 0, width, height};
        target.CopyRect(area, source, area);
    } catch (...) {
        // A failed copy leaves the surface as it was; the show goes on.
    }
}

int32_t StepsForSpeed(int32_t level, int32_t windowWidth) {
    static constexpr std::array<int32_t, 10> kWidth800 = {800, 600, 400, 200, 100, 60, 40, 20, 8, 4};
    static constexpr std::array<int32_t, 10> kWidth1024 = {1024, 768, 400, 256, 128, 64, 32, 16, 8, 4};
    level = std::clamp(level, 1, 10);
    if (windowWidth == 800) return kWidth800[level - 1];
    if (windowWidth == 1024) return kWidth1024[level - 1];
    int32_t steps = std::max(windowWidth, 0) / level / 4 * 4;
    // Families stagger by a quarter of the steps and divide by them: keep at least 4.
    return std::max(steps, 4);
}

}  // namespace qs
