#include "trans/TransThread.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "trans/EffectFamilies.h"
#include "trans/EffectSelection.h"
#include "trans/Transition.h"

namespace qs {

namespace {

// QS_TRACE_TRANSITIONS=1 prints one line on standard error when a worker starts and one when it
// has made its last copy, stamped with CLOCK_MONOTONIC, so that a benchmark outside the process can
// time what the screen shows. Off by default; when off it costs one test per transition.
bool TraceTransitions() {
    static const bool on = [] {
        const char* v = std::getenv("QS_TRACE_TRANSITIONS");
        return v && *v && *v != '0';
    }();
    return on;
}

void Trace(const char* what, int32_t effect, int frames) {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    std::fprintf(stderr, "quillsaver: trace %s effect=%d steps=%d frames=%d t=%.3f\n", what, effect,
                 TransitionSteps.load(), frames, t.tv_sec * 1e3 + t.tv_nsec / 1e6);
}

}  // namespace

TTransThread::TTransThread(int32_t effect, int32_t framePeriod, Bitmap32 picture, Surface& target,
                           UiDispatcher& dispatcher, std::function<void()> onFinished, uint32_t seed)
    : FEffect(effect),
      FNewPicture(std::move(picture)),
      FTarget(target),
      FFramePeriod(framePeriod),
      FPictureWidth(FNewPicture.Width()),
      FPictureHeight(FNewPicture.Height()),
      dispatcher_(dispatcher),
      onFinished_(std::move(onFinished)),
      rng_(seed) {
    // What the user sees now is the old picture of every effect.
    FOldScreen = FTarget.ReadPixels({0, 0, FPictureWidth, FPictureHeight});
}

Bitmap32& TTransThread::Scratch() {
    if (FScratch.Width() != FPictureWidth || FScratch.Height() != FPictureHeight)
        FScratch.SetSize(FPictureWidth, FPictureHeight);
    return FScratch;
}

TTransThread::~TTransThread() {
    if (!thread_.joinable()) return;
    // The last owner may be the worker itself when its end notification was dropped unrun.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

void TTransThread::Start() {
    std::shared_ptr<TTransThread> self = shared_from_this();
    thread_ = std::thread([self] { self->Run(); });
}

void TTransThread::Run() {
    const bool trace = TraceTransitions();
    if (trace) Trace("transition-start", FEffect, 0);
    Execute();
    if (trace) Trace("transition-end", FEffect, framesDrawn_);
    // The notification owns the worker, so the worker lives until it has been joined on the
    // user-interface thread (free on terminate); the join also puts the notification after the
    // flags below.
    std::function<void()> finished = std::move(onFinished_);
    dispatcher_.Post([self = shared_from_this(), finished] {
        if (self->thread_.joinable()) self->thread_.join();
        if (finished) finished();
    });
    // Cleared only after the last use of the dispatcher: once TransitionBusy reads false the
    // caller may let the dispatcher and the target go.
    TransitionWorker = nullptr;
    TransitionBusy = false;
}

void TTransThread::Execute() {
    try {
        if (FEffect < 0 || FEffect > kEffectCount || (FEffect != 0 && !EffectAvailable(FEffect)))
            FEffect = RandomAvailableEffect(rng_);
        if (FEffect == 0) {
            // The surface belongs to the user-interface thread, so even this copy goes through it.
            dispatcher_.RunBlocking([this] { PlainCopy(FTarget, FNewPicture, FPictureWidth, FPictureHeight); });
        } else {
            FSrcRect = FDstRect = Rect{};
            const EffectFamily* family = FamilyOf(FEffect);
            family->Play(*this, FEffect - family->FirstId + 1);
            EndFrame();
            if (!TransitionNoFinalCopy) {
                FSrcRect = FDstRect = Rect{0, 0, FPictureWidth, FPictureHeight};
                CopyFromNew();
            }
        }
    } catch (...) {
        // A failed transition ends silently; the show goes on with the next item.
    }
    FNewPicture = Bitmap32();
    FOldScreen = Bitmap32();
    FScratch = Bitmap32();
}

void TTransThread::SynchronizedCopy(const Bitmap32& source) {
    Rect src = FSrcRect;
    Rect dst = FDstRect;
    dispatcher_.RunBlocking([this, &source, src, dst] { FTarget.CopyRect(dst, source, src); });
}

void TTransThread::CopyFromNew() { SynchronizedCopy(FNewPicture); }
void TTransThread::CopyFromOld() { SynchronizedCopy(FOldScreen); }
void TTransThread::CopyFromScratch() { SynchronizedCopy(Scratch()); }

void TTransThread::BeginFrame() {
    EndFrame();
    frameOpen_ = true;
    frameStart_ = std::chrono::steady_clock::now();
}

void TTransThread::EndFrame() {
    if (!frameOpen_) return;
    frameOpen_ = false;
    ++framesDrawn_;
    if (frameListener_) dispatcher_.RunBlocking([this, frame = framesDrawn_] { frameListener_(frame); });
}

bool TTransThread::StopRequested() { return TransitionAbort || TransitionSkip; }

void TTransThread::WaitFrame() {
    EndFrame();
    if (FFramePeriod <= 0) return;
    const auto due = frameStart_ + std::chrono::milliseconds(FFramePeriod);
    // Sleeps of at most a millisecond, so that a stop flag takes effect within about one; the last
    // ends when the frame is due rather than up to a millisecond after it, which at 9 ms a frame
    // stretched a transition by a twentieth on average.
    auto now = std::chrono::steady_clock::now();
    while (now < due && !StopRequested()) {
        std::this_thread::sleep_until(std::min(due, now + std::chrono::milliseconds(1)));
        now = std::chrono::steady_clock::now();
    }
}

}  // namespace qs
