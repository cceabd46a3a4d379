#include "display/Compose.h"

#include <algorithm>
#include <new>

#include "core/Parallel.h"
#include "core/Raster.h"

namespace qs {
namespace {

// The picture with the mask's alpha, drawn into a layer covering `clip` (the visible part of
// dstRect), then blended onto dst. An empty mask (one that failed to load) hides the picture.
void ComposeLayered(const Bitmap32& src, Bitmap32& dst, const Rect& dstRect, const Rect& clip, const Bitmap32& mask) {
    if (mask.IsEmpty()) return;
    const Rect local = dstRect.Offset(-clip.Left, -clip.Top);
    Bitmap32 layer(clip.Width(), clip.Height());
    // Over a fully transparent layer, drawing by the source alpha leaves the source pixel itself.
    StretchBilinear(layer, local, src, src.BoundsRect());
    Bitmap32 scaledMask(clip.Width(), clip.Height());
    StretchBilinear(scaledMask, local, mask, mask.BoundsRect());
    ApplyMaskAlpha(layer, scaledMask);
    BlendDraw(dst, clip.Left, clip.Top, layer, layer.BoundsRect(), 255);
}

}  // namespace

void ApplyMaskAlpha(Bitmap32& layer, const Bitmap32& mask) {
    const int w = std::min(layer.Width(), mask.Width());
    const int h = std::min(layer.Height(), mask.Height());
    for (int y = 0; y < h; ++y) {
        uint32_t* p = layer.Row(y);
        const uint32_t* m = mask.Row(y);
        // The blue byte the mask pixel leaves when blended over opaque black.
        for (int x = 0; x < w; ++x) p[x] = (p[x] & 0x00FFFFFFu) | Div255Round((m[x] & 0xFFu) * (m[x] >> 24)) << 24;
    }
}

void DrawScaledBlended(Bitmap32& dst, const Rect& dstRect, const Bitmap32& src) {
    constexpr int kBandRows = 32;
    const Rect clip = dstRect.Intersect(dst.BoundsRect());
    if (clip.IsEmpty() || src.IsEmpty()) return;
    // Each thread takes its own rows of dst with its own band.
    const int64_t pixels = static_cast<int64_t>(clip.Width()) * clip.Height();
    SplitRows(clip.Height(), pixels, [&](int begin, int end) {
        Bitmap32 band(clip.Width(), std::min(kBandRows, end - begin));
        for (int top = clip.Top + begin; top < clip.Top + end; top += band.Height()) {
            const int rows = std::min(band.Height(), clip.Top + end - top);
            StretchBilinear(band, dstRect.Offset(-clip.Left, -top), src, src.BoundsRect());
            BlendDraw(dst, clip.Left, top, band, {0, 0, band.Width(), rows}, 255);
        }
    });
}

void ComposePicture(Bitmap32& src, Bitmap32& dst, const Rect& dstRect, bool makeOpaque, const Bitmap32* mask) {
    if (makeOpaque) SetAlpha(src, 255);
    const Rect clip = dstRect.Intersect(dst.BoundsRect());
    if (clip.IsEmpty() || src.IsEmpty()) return;
    try {
        // Without a mask the layer would only carry the scaled picture: draw it band by band.
        if (!mask)
            DrawScaledBlended(dst, dstRect, src);
        else
            ComposeLayered(src, dst, dstRect, clip, *mask);
    } catch (const std::bad_alloc&) {
        // Out of memory for the layers: draw the picture directly, without its mask.
        try {
            DrawScaledBlended(dst, dstRect, src);
        } catch (const std::bad_alloc&) {
        }
    }
}

}  // namespace qs
