#pragma once
// The decoders behind PictureImport: each reads one file format into 8-bit RGB or RGBA rows with
// the colour description the file carries. They throw PictureError with the reason (no path).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qs::tool {

// Colour as the HEIF/AVIF nclx box gives it: CIE xy of the primaries and white, and the transfer
// code of ITU-T H.273.
struct NclxColour {
    float Red[2], Green[2], Blue[2], White[2];
    int Primaries = 2, Transfer = 2;
};

struct RasterImage {
    int Width = 0, Height = 0;
    int Channels = 3;             // 3: RGB, 4: RGBA with straight alpha
    std::vector<uint8_t> Pixels;  // Height rows of Width * Channels bytes, top first
    std::vector<uint8_t> Icc;     // the embedded ICC profile; empty when there is none
    std::optional<NclxColour> Nclx;
    bool Subsampled = true;       // the file held its colour at a lower resolution than its brightness
    int Orientation = 1;          // EXIF orientation the decoder left to apply (1: none)
    bool Animated = false;        // more frames followed the one decoded
};

// HEIF and AVIF through libheif; keepOrientation leaves irot/imir unapplied.
RasterImage DecodeHeif(std::span<const uint8_t> file, bool keepOrientation);
// WebP through libwebp (the first frame of an animation).
RasterImage DecodeWebp(std::span<const uint8_t> file, bool keepOrientation);
// JPEG XL through libjxl.
RasterImage DecodeJxl(std::span<const uint8_t> file, bool keepOrientation);
// TIFF through libtiff (any layout libtiff's RGBA reader takes).
RasterImage DecodeTiff(std::span<const uint8_t> file, bool keepOrientation);
// PNG through Qt (8 and 16 bits), its iCCP profile read from the chunk.
RasterImage DecodePng(std::span<const uint8_t> file, bool keepOrientation);
// JPEG through libjpeg-turbo, its APP2 profile put together; CMYK is refused.
RasterImage DecodeJpeg(std::span<const uint8_t> file, bool keepOrientation);

// The ICC profile of a JPEG (APP2 ICC_PROFILE chunks in order); empty when there is none.
std::vector<uint8_t> JpegIccProfile(std::span<const uint8_t> jpeg);
// The iCCP profile of a PNG, inflated, and its bit depth; empty/0 when absent or not a PNG.
std::vector<uint8_t> PngIccProfile(std::span<const uint8_t> png);
int PngBitDepth(std::span<const uint8_t> png);

// The picture turned as EXIF orientation 1 .. 8 says (upright when drawn as returned).
void ApplyOrientation(RasterImage& image, int orientation);
// The orientation in an EXIF block (TIFF header first, as WebP and HEIF store it); 1 when none.
int ExifBlockOrientation(std::span<const uint8_t> exif);

}  // namespace qs::tool
