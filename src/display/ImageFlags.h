#pragma once
#include <cstdint>

#include "core/Bitmap32.h"

namespace qs {

// Bits of an item's ImageFlags, applied in this order.
enum ImageFlag : int32_t {
    kFlagMirror = 1,  // left to right
    kFlagFlip = 2,    // upside down
    kFlagGrey = 4,
};

// Mirrors, flips and greys `bitmap` in place by `flags`; other bits are ignored.
void ApplyImageFlags(Bitmap32& bitmap, int32_t flags);

// The grey of one pixel: Round(0.3 blue + 0.6 green + 0.1 red), halves to even; alpha kept.
uint32_t GreyPixel(uint32_t argb);

// Every pixel equal to `key` becomes `replacement` (used with alpha-0 replacements to cut out a
// colour-keyed background).
void ReplaceColor(Bitmap32& bitmap, uint32_t key, uint32_t replacement);

}  // namespace qs
