#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include "core/Bitmap32.h"
#include "core/Rect.h"
#include "trans/Surface.h"
#include "trans/UiDispatcher.h"

namespace qs {

// The transition worker: plays one effect from its own copies of the old screen and the new
// picture, and has every rectangle copy onto the target run on the user-interface thread. The
// family routines draw through the public members below, on the worker thread only.
class TTransThread : public std::enable_shared_from_this<TTransThread> {
public:
    // Construct on the user-interface thread: copies picture and the target's current pixels of
    // (0,0,W,H). Call Start to run it; the worker keeps itself alive until it has ended.
    TTransThread(int32_t effect, int32_t framePeriod, Bitmap32 picture, Surface& target,
                 UiDispatcher& dispatcher, std::function<void()> onFinished, uint32_t seed);
    ~TTransThread();
    TTransThread(const TTransThread&) = delete;
    TTransThread& operator=(const TTransThread&) = delete;

    // Runs listener on the user-interface thread after each frame's copies (tools, tests).
    void SetFrameListener(std::function<void(int frame)> listener) { frameListener_ = std::move(listener); }
    // Frames the family has drawn so far (the final full copy is not one).
    int FramesDrawn() const { return framesDrawn_; }

    // Starts the worker thread. onFinished runs on the user-interface thread after it has ended.
    void Start();

    int Width() const { return FPictureWidth; }
    int Height() const { return FPictureHeight; }
    int32_t Effect() const { return FEffect; }
    const Bitmap32& NewPicture() const { return FNewPicture; }
    const Bitmap32& OldScreen() const { return FOldScreen; }
    // Sized on first use, on the worker: the user-interface thread does not wait for it at the start.
    Bitmap32& Scratch();
    // The run's random source (seeded per transition), for effects that draw at random.
    std::mt19937& Random() { return rng_; }

    // The three synchronised copies: FSrcRect of the bitmap onto FDstRect of the target, run on the
    // user-interface thread while the worker waits.
    void SetRects(const Rect& src, const Rect& dst) {
        FSrcRect = src;
        FDstRect = dst;
    }
    void CopyFromNew();
    void CopyFromOld();
    void CopyFromScratch();

    // Frame pacing: BeginFrame marks the frame start (and the end of the previous frame); WaitFrame sleeps in 1 ms slices until the frame
    // period has passed or a stop flag is raised. StopRequested reads TransitionAbort/Skip.
    void BeginFrame();
    void WaitFrame();
    static bool StopRequested();

private:
    // The worker's body: the effect, the final full copy, the release of the bitmaps. Run then
    // posts the end notification and clears TransitionWorker and TransitionBusy.
    void Execute();
    void SynchronizedCopy(const Bitmap32& source);
    void EndFrame();
    void Run();

    int32_t FEffect;
    Bitmap32 FNewPicture;
    Bitmap32 FOldScreen;
    Bitmap32 FScratch;
    Surface& FTarget;
    int32_t FFramePeriod;
    int32_t FPictureWidth;
    int32_t FPictureHeight;
    Rect FSrcRect;
    Rect FDstRect;

    UiDispatcher& dispatcher_;
    std::function<void()> onFinished_;
    std::mt19937 rng_;
    std::function<void(int frame)> frameListener_;
    std::chrono::steady_clock::time_point frameStart_;
    int framesDrawn_ = 0;
    bool frameOpen_ = false;
    std::thread thread_;
};

}  // namespace qs
