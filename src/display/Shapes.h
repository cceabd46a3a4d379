#pragma once
#include <cstdint>
#include <span>

#include "core/Bitmap32.h"
#include "core/Rect.h"

namespace qs {

// Solid fills of ellipses and polygons (rectangles: FillRect of core/Raster.h) in one pixel value, clipped to the bitmap, without outline. A pixel belongs to
// a shape when its centre (x + 0.5, y + 0.5) lies inside; on an edge it belongs to the shape on
// its right and below, so shapes that share an edge never both paint a pixel.

struct PointI {
    int X = 0;
    int Y = 0;
};

// The ellipse inscribed in the box; a box whose corners have crossed is put in order first.
void FillEllipse(Bitmap32& target, Rect box, uint32_t argb);

// A polygon by the even-odd rule (convex shapes and triangles included).
void FillPolygon(Bitmap32& target, std::span<const PointI> points, uint32_t argb);

}  // namespace qs
