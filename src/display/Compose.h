#pragma once
#include "core/Bitmap32.h"
#include "core/Rect.h"

namespace qs {

// Draws `src` scaled (bilinear; no resampling at equal size) into `dstRect` of `dst`, blended by the
// source alpha. makeOpaque first sets every alpha of `src` to 255 (src is changed). With a mask, the
// mask is scaled into dstRect over opaque black and its blue channel becomes the picture's alpha:
// white shows the picture, black hides it, and everything outside dstRect stays as it was.
// The destination keeps its own alpha. Only the part of dstRect inside dst is worked on.
void ComposePicture(Bitmap32& src, Bitmap32& dst, const Rect& dstRect, bool makeOpaque, const Bitmap32* mask);

// Every pixel of `layer` takes as alpha the blue byte of the `mask` pixel at the same place as it
// would be after blending that pixel over opaque black: round(blue * alpha / 255). Same size
// expected; the common part is used.
void ApplyMaskAlpha(Bitmap32& layer, const Bitmap32& mask);

// Draws `src` scaled into dstRect of dst blended by its alpha, a band of rows at a time, so that no
// dst-sized scratch bitmap is needed.
void DrawScaledBlended(Bitmap32& dst, const Rect& dstRect, const Bitmap32& src);

}  // namespace qs
