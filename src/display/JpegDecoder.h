#pragma once
#include "display/PictureDecoder.h"

namespace qs {

// JPEG through TurboJPEG, scaled by 1/2, 1/4 or 1/8 on decoding when the size hint allows it.
// CMYK and YCCK files are converted to RGB. A truncated file gives what decoded before the damage.
class JpegDecoder final : public PictureDecoder {
public:
    DecodedPicture Decode(const std::string& path, PictureFormat format, const DecodeSizeHint& hint) override;
};

}  // namespace qs
