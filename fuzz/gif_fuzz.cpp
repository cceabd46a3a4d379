// The GIF frame path of the animation: the frame index of any bytes, then every frame (up to a
// bound) rendered over the frames before it and composed into a placement partly off the backdrop.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/Raster.h"
#include "display/GifAnimator.h"
#include "display/GifImage.h"
#include "display/PictureDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::shared_ptr<const qs::GifImage> gif;
    try {
        gif = qs::GifImage::FromBytes(std::vector<uint8_t>(data, data + size), "fuzz.gif");
    } catch (const qs::PictureError&) {
        return 0;
    }
    // Large screens and frames only cost time: the paths are the same at a small size.
    if (int64_t{gif->Width()} * gif->Height() > (1 << 20)) return 0;
    for (const qs::GifFrameInfo& f : gif->Frames())
        if (int64_t{f.Width} * f.Height > (1 << 22)) return 0;

    qs::GifAnimator animator(gif);
    qs::Bitmap32 backdrop(64, 48);
    qs::FillRect(backdrop, backdrop.BoundsRect(), 0xFF102030u);
    const qs::Rect placement{-7, 5, 50, 60};
    const size_t frames = std::min<size_t>(gif->FrameCount(), 12);
    for (size_t k = 0; k < frames; ++k) {
        qs::Bitmap32 frame = animator.Render(k);
        if (frame.Width() != gif->Width() || frame.Height() != gif->Height()) std::abort();
        if (gif->Transparent()) qs::ClearTransparentColor(frame, qs::GifTransparentPixel(*gif, k), 0xFF405060u);
        const qs::GifFramePatch patch = qs::ComposeGifFrame(frame, gif->Transparent(), backdrop, placement);
        if (patch.Area != placement.Intersect(backdrop.BoundsRect())) std::abort();
        if (patch.Pixels.Width() != patch.Area.Width() || patch.Pixels.Height() != patch.Area.Height()) std::abort();
    }
    // Looping starts again from the first frame, which must look as it did the first time.
    if (frames > 1 && !(animator.Render(0) == qs::GifAnimator(gif).Render(0))) std::abort();
    return 0;
}
