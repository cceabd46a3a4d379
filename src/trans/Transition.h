#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/Bitmap32.h"
#include "trans/Surface.h"
#include "trans/UiDispatcher.h"

namespace qs {

class TTransThread;

// State shared between the user-interface thread and the one transition worker. Each flag is
// written by one side and polled by the other; there are no locks.
extern std::atomic<bool> TransitionBusy;         // a transition runs (set by StartTransition)
extern std::atomic<bool> TransitionAbort;        // stop within a frame (show's finish, preview click)
extern std::atomic<bool> TransitionSkip;         // stop within a frame (presentation next/back/pause)
extern std::atomic<bool> TransitionNoFinalCopy;  // leave the last partial frame; never cleared
extern std::atomic<int32_t> TransitionSteps;     // animation steps of the running transition
extern std::atomic<TTransThread*> TransitionWorker;  // the running worker, or nullptr

// Highest effect id; ids 1..kEffectCount are effects, 0 is a plain copy.
constexpr int kEffectCount = 120;

// Frame periods of the two callers, in milliseconds.
constexpr int kShowFramePeriod = 9;
constexpr int kPreviewFramePeriod = 10;
constexpr int kPreviewSteps = 32;

// Starts replacing the target's content by picture through effect (0 = plain copy, 1..120 an
// effect, anything else a random effect). User-interface thread only; start only while
// TransitionBusy is false. The engine keeps its own copy of picture.
// - Effect 0: the copy is done when the call returns; onFinished is not called.
// - Otherwise a worker plays the effect, and onFinished (may be empty) runs on the user-interface
//   thread through dispatcher.Post after the worker has ended. target and dispatcher must stay
//   alive until then, or until TransitionBusy reads false (the worker has made its last call).
// framePeriod: minimum ms between frame starts (0 = no pacing). steps: the step count (see
// StepsForSpeed; fewer than 4 is taken as 4). wait: process dispatcher events until TransitionBusy
// is false before returning. onFrame (tools, tests): runs on the user-interface thread after each
// frame's copies with the frame's number (1, 2, ...), before the worker paces or draws on.
// Returns true when a worker was started (onFinished will run), false when the picture was copied
// at once.
bool StartTransition(Surface& target, UiDispatcher& dispatcher, const Bitmap32& picture, int32_t effect,
                     int32_t framePeriod, int32_t steps, bool wait, std::function<void()> onFinished,
                     std::function<void(int frame)> onFrame = {});
// As above, the engine taking over `picture` instead of copying it (the show's stage, whose copy
// would hold up the start of the transition).
bool StartTransition(Surface& target, UiDispatcher& dispatcher, Bitmap32&& picture, int32_t effect,
                     int32_t framePeriod, int32_t steps, bool wait, std::function<void()> onFinished,
                     std::function<void(int frame)> onFrame = {});

// Processes dispatcher events until TransitionBusy reads false, that is until the running worker (if
// any) has made its last call to its target and dispatcher. limit bounds the wait, so a stuck
// dispatcher cannot hang a close. Returns whether no worker runs any more. User-interface thread only.
bool WaitTransitionEnd(UiDispatcher& dispatcher, std::optional<std::chrono::milliseconds> limit = std::nullopt);

// Copies (0,0,width,height) of source onto the same rectangle of target; failures are ignored.
void PlainCopy(Surface& target, const Bitmap32& source, int width, int height);

// Step count for speed level (1 = smooth .. 10 = fast) on a window of windowWidth pixels. Levels
// outside 1..10 are clamped into it; the result is a multiple of 4 and at least 4.
int32_t StepsForSpeed(int32_t level, int32_t windowWidth);

}  // namespace qs
