/*
 * Passes pixel copies on to the shared raster routines; ReadPixels takes a negative width or
 * height as zero.
 */
#include "trans/BitmapSurface.h"

#include <algorithm>

#include "core/Raster.h"

namespace qs {

void BitmapSurface::CopyRect(const Rect& dst, const Bitmap32& source, const Rect& src) {
    qs::CopyRect(pixels_, dst, source, src);
}

Bitmap32 BitmapSurface::ReadPixels(const Rect& area) const {
    Bitmap32 out(std::max(area.Width(), 0), std::max(area.Height(), 0));
    CopyPixels(out, 0, 0, pixels_, area);
    return out;
}

}  // namespace qs
