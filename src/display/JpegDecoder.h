#pragma once
#include "display/PictureDecoder.h"

namespace qs {

// JPEG through TurboJPEG, scaled down on decoding (in eighths) as far as the size hint allows.
// CMYK and YCCK files are converted to RGB. A truncated file gives what decoded before the damage.
class JpegDecoder final : public PictureDecoder {
public:
    DecodedPicture Decode(const std::string& path, PictureFormat format, const DecodeSizeHint& hint) override;
    DecodedPicture DecodeInto(const std::string& path, PictureFormat format, const DecodeSizeHint& hint,
                              Bitmap32&& recycled) override;
};

}  // namespace qs
