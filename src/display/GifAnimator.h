#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "core/Bitmap32.h"
#include "core/Rect.h"
#include "display/GifImage.h"

namespace qs {

// Renders the frames of a GIF as they look on its logical screen: frame k drawn over what the
// frames before it left, each earlier frame disposed of as its control block says (kept, area
// cleared to the background, or area restored to what it was before that frame). Holds one
// screen-sized canvas and at most one saved area, whatever the number of frames; frames are
// decoded when rendered. Going forward renders only the new frames; going back starts again
// from frame 0. One thread at a time.
class GifAnimator {
public:
    explicit GifAnimator(std::shared_ptr<const GifImage> image);

    // Frame k (below the image's FrameCount) at the GIF's full size. Pixels no frame covers (or that
    // a disposal cleared) are the background: for a transparent GIF they are transparent (alpha 0)
    // with frame k's transparent colour, or the background colour when frame k has none; otherwise
    // the GIF's background colour, opaque. Every other pixel is opaque.
    Bitmap32 Render(size_t k);

    const GifImage& Image() const { return *image_; }

private:
    void Restart();
    void Draw(size_t k);
    void Dispose(size_t k);

    std::shared_ptr<const GifImage> image_;
    Bitmap32 canvas_;
    uint32_t clear_ = 0;  // the cleared background pixel on the canvas
    std::optional<Bitmap32> saved_;  // the area under the last frame drawn, when it restores to previous
    long drawn_ = -1;                // the last frame on the canvas
};

// The pixel that marks the transparent parts of frame k as GifAnimator renders it (alpha 0).
uint32_t GifTransparentPixel(const GifImage& image, size_t k);

// Every pixel equal to key becomes transparent: alpha 0 with the red, green and blue of fill.
// Those colours only show where bilinear scaling mixes the edges of transparent areas.
void ClearTransparentColor(Bitmap32& bitmap, uint32_t key, uint32_t fill);

// One animation step's picture: area (the placement clipped to the backdrop) of the backdrop with
// the frame scaled bilinearly into placement, blended by its alpha when the GIF is transparent,
// otherwise replacing what lies under it. Returns the area and its pixels; an empty area when the
// placement misses the backdrop.
struct GifFramePatch {
    Rect Area;
    Bitmap32 Pixels;
};
GifFramePatch ComposeGifFrame(Bitmap32& frame, bool transparent, const Bitmap32& backdrop, const Rect& placement);

}  // namespace qs
