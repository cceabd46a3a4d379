#pragma once
// Pictures as phones and cameras write them, made into what the player reads: HEIC/HEIF, AVIF,
// WebP, JPEG XL, TIFF and 16-bit PNG become JPEG (opaque) or PNG (with alpha), upright, in sRGB;
// a JPEG or PNG with a colour profile other than sRGB is converted to sRGB. Everything else, and
// a JPEG or PNG that needs no conversion, is left to be stored as it is.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qs::tool {

struct ImportOptions {
    bool KeepOrientation = false;  // the file's own turn (EXIF orientation, HEIF irot/imir) is not applied
    bool KeepColors = false;       // the numbers stay as they are, whatever profile the file carries
};

struct ImportedPicture {
    std::vector<uint8_t> Bytes;  // the JPEG or PNG file the package carries
    std::string Extension;       // ".jpg" or ".png"
    std::string Note;            // what was done, for the build's report
};

// Whether a picture with this extension is always converted (the player does not read its format).
bool IsConvertedPictureExtension(std::string_view extension);

// The picture converted for the package, or nothing when it goes in as the file is (a format the
// player reads that needs no colour conversion; JPEG orientation is turned elsewhere). Throws
// PictureError with the reason (no path) when it cannot be read. Any thread.
std::optional<ImportedPicture> ImportPicture(const std::string& path, const std::string& extension,
                                             const ImportOptions& options);

// Lowest JPEG quality a converted picture is written at.
inline constexpr int kImportJpegQuality = 92;

}  // namespace qs::tool
