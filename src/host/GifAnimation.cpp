/*
 * Plays an animated GIF over a backdrop, one frame per timer tick. LoadGif only stores the image
 * and target, AnimateGif starts the timer, and each tick draws a frame and schedules the next.
 * StopGif drops everything LoadGif set up apart from the frame index, which the next load resets.
 */
#include "host/GifAnimation.h"

#include <exception>

#include "trans/Surface.h"

namespace qs {

GifAnimation::GifAnimation(Timer& gifTimer) : timer_(gifTimer) {
    timer_.SetEnabled(false);
    timer_.SetOnTimer([this] { GifTimerTimer(); });
}

void GifAnimation::LoadGif(std::shared_ptr<const GifImage> gif, const Target& target) {
    // Stopping first means that a null or empty image leaves nothing loaded.
    StopGif();
    if (!gif || gif->FrameCount() == 0) return;
    // The animator takes gif before it is moved from on the next line.
    animator_ = std::make_unique<GifAnimator>(gif);
    gif_ = std::move(gif);
    target_ = target;
    frameIndex_ = 0;
}

void GifAnimation::AnimateGif() {
    // A single frame needs no timer, and this class then draws nothing.
    if (!gif_ || gif_->FrameCount() <= 1) return;
    timer_.SetInterval(1);
    timer_.SetEnabled(true);
}

void GifAnimation::StopGif() {
    timer_.SetEnabled(false);
    animator_.reset();
    gif_.reset();
    target_ = Target{};
}

void GifAnimation::DrawFrame(size_t k) {
    if (!target_.Display || !target_.Backdrop) return;
    Bitmap32 frame = animator_->Render(k);
    const bool transparent = gif_->Transparent();
    if (transparent) ClearTransparentColor(frame, GifTransparentPixel(*gif_, k), target_.TransparentFill);
    const GifFramePatch patch = ComposeGifFrame(frame, transparent, *target_.Backdrop, target_.Placement);
    // Outside the placement the screen already shows the backdrop: only the placement changes.
    if (!patch.Area.IsEmpty()) target_.Display->CopyRect(patch.Area, patch.Pixels, patch.Pixels.BoundsRect());
}

void GifAnimation::GifTimerTimer() {
    // The timer works as a one-shot: it is switched on again below only if another frame follows.
    timer_.SetEnabled(false);
    if (!animator_ || gif_->FrameCount() == 0) return;
    const size_t count = gif_->FrameCount();
    const auto k = static_cast<size_t>(frameIndex_);
    try {
        DrawFrame(k);
    } catch (const std::exception&) {
        // A frame that cannot be drawn is skipped; the animation goes on with the next one.
    }
    frameIndex_ = static_cast<int32_t>(k + 1);
    // With 3 frames, index 2 leads to 3, which wraps to 0 when the image loops. Otherwise it stays
    // 3, the timer stays off and the last drawn frame remains.
    if (static_cast<size_t>(frameIndex_) == count && gif_->Loops()) frameIndex_ = 0;
    if (static_cast<size_t>(frameIndex_) != count) {
        timer_.SetInterval(gif_->Frames()[static_cast<size_t>(frameIndex_)].Delay);
        timer_.SetEnabled(true);
    }
}

}  // namespace qs
