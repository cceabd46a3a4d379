/*
 * Keeps one picture on top of a screen while drawing continues beneath it. Each copy goes to the
 * screen and, where it meets the picture, also into a saved bitmap of the covered pixels, which
 * serves reads and is put back on hiding.
 */
#include "host/OverlaySurface.h"

#include "core/Raster.h"

namespace qs {

void OverlaySurface::CopyRect(const Rect& dst, const Bitmap32& source, const Rect& src) {
    inner_.CopyRect(dst, source, src);
    if (!shown_) return;
    const Rect covered = dst.Intersect(place_);
    if (covered.IsEmpty()) return;
    // The same copy into what lies under the picture, then the picture over it again.
    qs::CopyRect(under_, dst.Offset(-place_.Left, -place_.Top), source, src);
    // Screen coordinates become picture coordinates: with the picture at left 100, a covered left
    // edge of 120 reads from column 20.
    inner_.CopyRect(covered, picture_, covered.Offset(-place_.Left, -place_.Top));
}

Bitmap32 OverlaySurface::ReadPixels(const Rect& area) const {
    Bitmap32 pixels = inner_.ReadPixels(area);
    if (!shown_) return pixels;
    // Pixels off the screen read as 0 under the picture too.
    const Rect covered = area.Intersect(place_).Intersect(Rect{0, 0, inner_.Width(), inner_.Height()});
    if (!covered.IsEmpty())
        CopyPixels(pixels, covered.Left - area.Left, covered.Top - area.Top, under_,
                   covered.Offset(-place_.Left, -place_.Top));
    return pixels;
}

void OverlaySurface::ShowOverlay(int left, int top, const Bitmap32& picture) {
    const Rect place = Rect::FromSize(left, top, picture.Width(), picture.Height());
    if (!shown_ || place != place_) {
        // The old picture must go before the new place is read, or its pixels would be saved as
        // background.
        HideOverlay();
        place_ = place;
        under_ = inner_.ReadPixels(place_);
    }
    picture_ = picture;
    shown_ = true;
    inner_.CopyRect(place_, picture_, picture_.BoundsRect());
}

void OverlaySurface::HideOverlay() {
    if (!shown_) return;
    shown_ = false;
    inner_.CopyRect(place_, under_, under_.BoundsRect());
    under_ = Bitmap32();
}

}  // namespace qs
