#pragma once
#include <array>
#include <string>

#include "display/PictureDecoder.h"

namespace qs {

// The picture reader: picks the decoder by the file's extension. JPEG and GIF are decoded here;
// the other formats go to a decoder the host layer provides (Qt's image readers). Not owning.
class PictureReader {
public:
    // `others` decodes BMP, ICO, TIFF, PNG and metafiles; null leaves those formats unreadable.
    explicit PictureReader(PictureDecoder* others);

    void SetDecoder(PictureFormat format, PictureDecoder* decoder);

    // Decodes `path` by `extension` (with or without dot). Throws PictureError for an unknown
    // extension, a format without decoder or a file that fails to decode. `recycled`, when given,
    // lends its memory to the decoded pixels (see PictureDecoder::DecodeInto).
    DecodedPicture Read(const std::string& path, const std::string& extension, const DecodeSizeHint& hint = {},
                        Bitmap32* recycled = nullptr) const;

private:
    std::array<PictureDecoder*, 7> decoders_{};
};

}  // namespace qs
