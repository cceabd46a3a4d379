#pragma once
#include <array>

#include "core/Bitmap32.h"
#include "trans/Surface.h"
#include "trans/UiDispatcher.h"

namespace qs {

// The settings dialog's live preview: a click in the effect list asks for a preview and stops a
// running one; a 200 ms timer then plays the current row's effect once (32 steps, 10 ms frames)
// from what the preview shows to the other of two sample pictures. User-interface thread only.
class EffectPreview {
public:
    static constexpr int kWidth = 119;
    static constexpr int kHeight = 95;
    static constexpr int kTimerMs = 200;

    // target: the preview picture's surface; it and dispatcher must outlive this object.
    EffectPreview(Surface& target, UiDispatcher& dispatcher);
    // Stops a running preview and waits (processing events) until its worker has ended, so that
    // the target can go away with the dialog.
    ~EffectPreview();
    EffectPreview(const EffectPreview&) = delete;
    EffectPreview& operator=(const EffectPreview&) = delete;

    // The list was clicked or its current row changed.
    void ListClicked();
    // The preview timer fired; currentRow is the list's current row (-1: none).
    void TimerTick(int currentRow);

    bool Requested() const { return requested_; }
    // Plays between these two pictures (kWidth x kHeight) instead of the samples: the show
    // editor previews on the show's own pictures.
    void SetPictures(Bitmap32 first, Bitmap32 second);

    // The two sample pictures (0 and 1), kWidth x kHeight, opaque and distinct.
    static Bitmap32 SamplePicture(int which);

private:
    Surface& target_;
    UiDispatcher& dispatcher_;
    std::array<Bitmap32, 2> samples_;
    bool requested_ = false;
    bool secondNext_ = false;
    bool started_ = false;
};

}  // namespace qs
