#pragma once
#include <cstdint>

#include "core/Bitmap32.h"
#include "core/Rect.h"

namespace qs {

// Raster primitives over whole bitmaps. Every function clips to both bitmaps and ignores empty or
// negative rectangles, so callers pass geometry as computed. Pixels are 0xAARRGGBB.

// Copies srcRect of src onto dst with its top-left at (dx, dy), pixels replaced (no blending).
void CopyPixels(Bitmap32& dst, int dx, int dy, const Bitmap32& src, const Rect& srcRect);

// Draws srcRect of src scaled into dstRect of dst, each destination pixel taking the nearest source
// pixel (the one under its centre), replacing what was there. Source pixels outside src are skipped.
void StretchNearest(Bitmap32& dst, const Rect& dstRect, const Bitmap32& src, const Rect& srcRect);

// Same-size rectangles: CopyPixels; different sizes: StretchNearest.
void CopyRect(Bitmap32& dst, const Rect& dstRect, const Bitmap32& src, const Rect& srcRect);

// Draws srcRect of src onto dst at (dx, dy) blended by each source pixel's alpha A and the master
// alpha: a = A * master / 255, channel = (src * a + dst * (255 - a)) / 255, both divisions rounded
// to nearest. Red, green and blue blend; the destination keeps its alpha.
void BlendDraw(Bitmap32& dst, int dx, int dy, const Bitmap32& src, const Rect& srcRect, uint8_t masterAlpha);

// dst := under with over blended onto it as BlendDraw does, in one pass, over the part the three
// bitmaps share from (0,0). dst may be under itself.
void BlendComposite(Bitmap32& dst, const Bitmap32& under, const Bitmap32& over, uint8_t masterAlpha);

// Draws srcRect of src scaled into dstRect of dst with bilinear filtering of all four channels.
// Sample points are pixel centres; samples beyond the source rectangle's edge repeat the edge.
void StretchBilinear(Bitmap32& dst, const Rect& dstRect, const Bitmap32& src, const Rect& srcRect);

// Sets every pixel of rect (clipped) to argb.
void FillRect(Bitmap32& dst, const Rect& rect, uint32_t argb);

// Sets the alpha byte of every pixel, keeping the colour.
void SetAlpha(Bitmap32& bitmap, uint8_t alpha);

// round(x / 255) for 0 <= x <= 65535, exact.
constexpr uint32_t Div255Round(uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

// The colour of s blended onto d by alpha a (0..255): channel = (s * a + d * (255 - a)) / 255
// rounded to nearest. s's alpha byte is not read; the result keeps d's alpha.
constexpr uint32_t BlendByAlpha(uint32_t s, uint32_t d, uint32_t a) {
    const uint32_t ia = 255 - a;
    const uint32_t r = Div255Round(((s >> 16) & 255) * a + ((d >> 16) & 255) * ia);
    const uint32_t g = Div255Round(((s >> 8) & 255) * a + ((d >> 8) & 255) * ia);
    const uint32_t b = Div255Round((s & 255) * a + (d & 255) * ia);
    return (d & 0xFF000000u) | (r << 16) | (g << 8) | b;
}

// Plain per-pixel forms of the fast primitives above, same results; tests compare the two.
namespace reference {
void StretchNearest(Bitmap32& dst, const Rect& dstRect, const Bitmap32& src, const Rect& srcRect);
void BlendDraw(Bitmap32& dst, int dx, int dy, const Bitmap32& src, const Rect& srcRect, uint8_t masterAlpha);
void BlendComposite(Bitmap32& dst, const Bitmap32& under, const Bitmap32& over, uint8_t masterAlpha);
void StretchBilinear(Bitmap32& dst, const Rect& dstRect, const Bitmap32& src, const Rect& srcRect);
}  // namespace reference

}  // namespace qs
