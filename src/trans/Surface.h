#pragma once
#include "core/Bitmap32.h"
#include "core/Rect.h"

namespace qs {

// The visible drawing surface a transition plays on (the saver's full-screen image, the settings
// dialog's preview picture, or a headless bitmap in tools and tests). All calls come from the
// user-interface thread only; the transition worker reaches it through UiDispatcher::RunBlocking.
class Surface {
public:
    virtual ~Surface() = default;

    virtual int Width() const = 0;
    virtual int Height() const = 0;

    // Copies rectangle src of source onto rectangle dst of the surface. Same size: plain pixel copy
    // (no blending). Different sizes: src is scaled to fill dst, nearest pixel. Destination pixels
    // outside the surface are not drawn; src is clipped to the source bitmap.
    virtual void CopyRect(const Rect& dst, const Bitmap32& source, const Rect& src) = 0;

    // The surface's current pixels in area, as a bitmap of area's size; pixels of area that lie
    // outside the surface read as 0x00000000.
    virtual Bitmap32 ReadPixels(const Rect& area) const = 0;
};

}  // namespace qs
