/*
 * Changes a bitmap's pixels where they lie, with no second bitmap. Mirroring and flipping only
 * move pixels, while greying and colour replacement work on each pixel by itself.
 */
#include "display/ImageFlags.h"

#include <algorithm>

#include "core/Numbers.h"

namespace qs {
namespace {

void Mirror(Bitmap32& bitmap) {
    for (int y = 0; y < bitmap.Height(); ++y) std::reverse(bitmap.Row(y), bitmap.Row(y) + bitmap.Width());
}

void Flip(Bitmap32& bitmap) {
    // The rows close in from both ends, so an odd height leaves its middle row alone and an empty
    // bitmap (bottom = -1) swaps nothing.
    for (int top = 0, bottom = bitmap.Height() - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(bitmap.Row(top), bitmap.Row(top) + bitmap.Width(), bitmap.Row(bottom));
}

void Grey(Bitmap32& bitmap) {
    uint32_t* p = bitmap.Bits();
    const size_t count = static_cast<size_t>(bitmap.Width()) * bitmap.Height();
    std::transform(p, p + count, p, GreyPixel);
}

}  // namespace

uint32_t GreyPixel(uint32_t argb) {
    const double red = argb >> 16 & 0xFF;
    const double green = argb >> 8 & 0xFF;
    const double blue = argb & 0xFF;
    // Summed in this order so that the halves (pure red 25.5, pure blue 76.5) land exactly.
    const auto v = static_cast<uint32_t>(RoundHalfEven(0.3 * blue + 0.6 * green + 0.1 * red));
    // The weights add up to 1, so v stays within a byte: pure green gives 0.6 * 255 = 153 and
    // opaque 0xFF999999.
    return (argb & 0xFF000000u) | v << 16 | v << 8 | v;
}

void ApplyImageFlags(Bitmap32& bitmap, int32_t flags) {
    if (flags & kFlagMirror) Mirror(bitmap);
    if (flags & kFlagFlip) Flip(bitmap);
    if (flags & kFlagGrey) Grey(bitmap);
}

void ReplaceColor(Bitmap32& bitmap, uint32_t key, uint32_t replacement) {
    uint32_t* p = bitmap.Bits();
    const size_t count = static_cast<size_t>(bitmap.Width()) * bitmap.Height();
    // All 32 bits must match, alpha included.
    std::replace(p, p + count, key, replacement);
}

}  // namespace qs
