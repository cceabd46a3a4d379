/*
 * Turns a GIF into a still picture by rendering frame 0 through GifAnimator.
 */
#include "display/GifDecoder.h"

#include "display/GifAnimator.h"
#include "display/GifImage.h"

namespace qs {

DecodedPicture GifDecoder::Decode(const std::string& path, PictureFormat, const DecodeSizeHint&) {
    GifAnimator animator(GifImage::Read(path));
    const GifImage& image = animator.Image();
    DecodedPicture picture;
    picture.Natural = {image.Width(), image.Height()};
    picture.Pixels = animator.Render(0);
    // Image-wide: a transparent colour in a later frame sets this too, whereas TransparentKey
    // depends on the first frame alone.
    picture.HasAlpha = image.Transparent();
    const GifFrameInfo& first = image.Frames().front();
    if (first.TransparentColor != kNoColor) picture.TransparentKey = GifTransparentPixel(image, 0) | 0xFF000000u;
    return picture;
}

}  // namespace qs
