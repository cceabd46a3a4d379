#pragma once
// Bitmaps for tests whose every pixel is known.
#include "core/Raster.h"

namespace qs::test {

inline Bitmap32 Solid(int w, int h, uint32_t argb) {
    Bitmap32 b(w, h);
    FillRect(b, b.BoundsRect(), argb);
    return b;
}

}  // namespace qs::test
