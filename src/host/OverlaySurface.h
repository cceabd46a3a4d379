#pragma once
#include "core/Bitmap32.h"
#include "core/Rect.h"
#include "trans/Surface.h"

namespace qs {

// A screen with one picture over everything drawn on it: a control panel drawn into the show's own
// frame where no window can sit above the show (Wayland layer surfaces). Drawing goes on beneath
// the picture as if it were not there: what lies under it is kept, read back by ReadPixels and put
// back when it goes. User-interface thread only, like every surface.
class OverlaySurface : public Surface {
public:
    // inner: the screen drawn on; it outlives this object.
    explicit OverlaySurface(Surface& inner) : inner_(inner) {}

    int Width() const override { return inner_.Width(); }
    int Height() const override { return inner_.Height(); }
    void CopyRect(const Rect& dst, const Bitmap32& source, const Rect& src) override;
    // The pixels beneath the picture, as if it were not there.
    Bitmap32 ReadPixels(const Rect& area) const override;

    // Shows picture with its top-left corner at (left, top), replacing any picture shown before.
    void ShowOverlay(int left, int top, const Bitmap32& picture);
    // Puts back what the picture covered; harmless when none shows.
    void HideOverlay();
    bool OverlayShown() const { return shown_; }

private:
    Surface& inner_;
    Rect place_;
    Bitmap32 picture_;
    Bitmap32 under_;  // what the drawing put under the picture, at the picture's size
    bool shown_ = false;
};

}  // namespace qs
