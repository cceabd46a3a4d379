/*
 * Plays one transition at a time on a small surface, alternating between two pictures. A click
 * just raises the abort flag and records a request; the next timer tick that finds no transition
 * running and a row selected starts the new one, so rapid clicks collapse into a single preview.
 * The busy and abort flags belong to the transition code, not to this object.
 */
#include "trans/EffectPreview.h"

#include "trans/Transition.h"

namespace qs {

EffectPreview::EffectPreview(Surface& target, UiDispatcher& dispatcher)
    : target_(target), dispatcher_(dispatcher), samples_{SamplePicture(0), SamplePicture(1)} {}

EffectPreview::~EffectPreview() {
    // started_ keeps a preview that has played nothing from aborting a transition begun elsewhere.
    if (!started_ || !TransitionBusy) return;
    TransitionAbort = true;
    // The worker needs the user-interface thread for its last copies.
    WaitTransitionEnd(dispatcher_, std::chrono::seconds(5));
}

void EffectPreview::ListClicked() {
    TransitionAbort = true;
    requested_ = true;
}

void EffectPreview::TimerTick(int currentRow) {
    if (TransitionBusy || !requested_) return;
    if (currentRow < 0) return;  // the request stays pending
    requested_ = false;
    // Rows count from 0 and effect ids from 1, so row 0 plays effect 1.
    StartTransition(target_, dispatcher_, samples_[secondNext_ ? 1 : 0], currentRow + 1, kPreviewFramePeriod,
                    kPreviewSteps, false, {});
    started_ = true;
    secondNext_ = !secondNext_;
}

void EffectPreview::SetPictures(Bitmap32 first, Bitmap32 second) {
    samples_[0] = std::move(first);
    samples_[1] = std::move(second);
}

Bitmap32 EffectPreview::SamplePicture(int which) {
    Bitmap32 b(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint32_t argb;
            if (which == 0) {
                // A warm diagonal gradient.
                argb = 0xFF000000u | uint32_t(255 - y * 128 / kHeight) << 16 | uint32_t(x * 200 / kWidth) << 8 | 40u;
            } else {
                // Blue and white checks.
                bool light = ((x / 12) + (y / 12)) % 2 == 0;
                argb = light ? 0xFFE8F0FFu : 0xFF2050A0u;
            }
            b.SetPixel(x, y, argb);
        }
    return b;
}

}  // namespace qs
