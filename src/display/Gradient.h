#pragma once
#include <cstdint>

#include "core/Bitmap32.h"

namespace qs {

inline constexpr int kGradientStyleCount = 8;

// Colour(i, N) of the background bands: each channel of color1 moved toward color2 by
// MulDiv(i, difference, N), kept to 8 bits, as an opaque pixel. Colour values hold red in the low byte.
uint32_t GradientColor(int32_t color1, int32_t color2, int i, int n);

// Paints background style 1..8 over (0, 0, width, height) of `target` (clipped to it), all pixels
// opaque: 1/2 vertical/horizontal, 3 ellipses, 4 rectangles, 5/6 mirrored, 7 fans, 8 diagonal.
// A style outside 1..8 paints flat color1.
void PaintGradient(Bitmap32& target, int style, int32_t color1, int32_t color2, int width, int height);

// The same, painting every shape whole in order (slow with nested shapes); tests compare the two.
namespace reference {
void PaintGradient(Bitmap32& target, int style, int32_t color1, int32_t color2, int width, int height);
}

}  // namespace qs
