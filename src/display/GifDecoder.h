#pragma once
#include "display/PictureDecoder.h"

namespace qs {

// The first frame of a GIF (GifImage, GifAnimator), at the GIF's full (logical screen) size. With a
// transparent colour, the pixels of that colour and the area outside the frame get alpha 0 and the
// transparent colour's RGB, and TransparentKey names that colour; without one, the area outside the
// frame takes the GIF's background colour. A file damaged inside the first frame gives the rows
// decoded before the damage.
class GifDecoder final : public PictureDecoder {
public:
    DecodedPicture Decode(const std::string& path, PictureFormat format, const DecodeSizeHint& hint) override;
};

}  // namespace qs
