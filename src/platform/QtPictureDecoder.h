#pragma once
#include "display/MetafileDecoder.h"
#include "display/PictureDecoder.h"

namespace qs {

// BMP (also RLE and DIB), ICO, PNG and TIFF through Qt's image readers, with the reader chosen
// by the format (never sniffed). A 32-bit BMP keeps its fourth byte as alpha (masks use it).
// Metafiles go to a MetafileDecoder that starts MetafileHelper(). Any thread.
class QtPictureDecoder final : public PictureDecoder {
public:
    QtPictureDecoder();
    DecodedPicture Decode(const std::string& path, PictureFormat format, const DecodeSizeHint& hint) override;

private:
    MetafileDecoder metafiles_;
};

}  // namespace qs
