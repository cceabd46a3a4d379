#include "display/PictureDraw.h"

#include <utility>

#include "core/Raster.h"

namespace qs {

void DrawPicture(Bitmap32& target, int x, int y, const DecodedPicture& picture) {
    const Bitmap32& pixels = picture.Pixels;
    if (picture.HasAlpha) {
        BlendDraw(target, x, y, pixels, pixels.BoundsRect(), 255);
        return;
    }
    CopyPixels(target, x, y, pixels, pixels.BoundsRect());
    // Opaque formats ignore whatever their alpha byte holds (32-bit BMPs often leave it 0).
    const Rect drawn = Rect::FromSize(x, y, pixels.Width(), pixels.Height()).Intersect(target.BoundsRect());
    for (int row = drawn.Top; row < drawn.Bottom; ++row) {
        uint32_t* p = target.Row(row);
        for (int col = drawn.Left; col < drawn.Right; ++col) p[col] |= 0xFF000000u;
    }
}

Bitmap32 OpaquePicture(DecodedPicture&& picture) {
    if (!picture.HasAlpha) {
        Bitmap32 pixels = std::move(picture.Pixels);
        if (!picture.Opaque) SetAlpha(pixels, 255);
        return pixels;
    }
    Bitmap32 result(picture.Pixels.Width(), picture.Pixels.Height());
    // Blending keeps the destination's alpha: the result stays opaque.
    FillRect(result, result.BoundsRect(), 0xFF000000u);
    DrawPicture(result, 0, 0, picture);
    return result;
}

}  // namespace qs
