#pragma once
#include <cstdint>
#include <memory>

#include "core/Bitmap32.h"
#include "core/Rect.h"
#include "display/GifAnimator.h"
#include "display/GifImage.h"
#include "host/Timer.h"

namespace qs {

class Surface;

// The animation of the current GIF item: its frames (GifImage), their renderer (GifAnimator), the
// next frame (GifFrameIndex) and the frame timer GifTimer. After the first frame is on the screen,
// AnimateGif starts the timer; each tick draws one frame over the backdrop (background, logo,
// caption) at the item's placement on the display surface and arms the timer with the next frame's
// delay. User-interface thread only, like the timer.
class GifAnimation {
public:
    explicit GifAnimation(Timer& gifTimer);

    // Where the frames go: the display surface, the backdrop behind them (same size as the
    // surface), the rectangle the first frame took, and the colour under cut-out pixels. Display and
    // backdrop must outlive the animation or the next StopGif.
    struct Target {
        Surface* Display = nullptr;
        const Bitmap32* Backdrop = nullptr;
        Rect Placement;
        uint32_t TransparentFill = 0;
    };

    // LoadGif: StopGif, then takes the frames of gif with a new renderer; the next tick draws frame 0.
    void LoadGif(std::shared_ptr<const GifImage> gif, const Target& target);
    // Starts the frame timer (1 ms) when the loaded GIF has more than one frame.
    void AnimateGif();
    // Stops the timer and drops the frames and the renderer.
    void StopGif();
    // The timer's handler: draws frame GifFrameIndex and arms the timer for the next one.
    void GifTimerTimer();

    int32_t GifFrameIndex() const { return frameIndex_; }
    bool Loaded() const { return gif_ != nullptr; }

private:
    void DrawFrame(size_t k);

    Timer& timer_;
    std::shared_ptr<const GifImage> gif_;  // GifImage
    std::unique_ptr<GifAnimator> animator_;
    Target target_;
    int32_t frameIndex_ = 0;
};

}  // namespace qs
