#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/Bitmap32.h"

namespace qs {

// Picture file formats the picture reader knows, chosen by the file's extension.
enum class PictureFormat { Bmp, Icon, Metafile, Jpeg, Tiff, Png, Gif };

// The format for an extension with or without its dot, any case ("jpg", ".JPEG", "rle" ...);
// nothing for an extension no decoder reads.
std::optional<PictureFormat> PictureFormatForExtension(std::string_view extension);

// Largest picture any decoder accepts (about 10000 x 10000): a damaged or hostile header cannot make
// the player allocate gigabytes.
inline constexpr int64_t kMaxPicturePixels = 100'000'000;

// A picture that cannot be read: names the file and the reason.
class PictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PictureSize {
    int Width = 0;
    int Height = 0;
};

// A decoded picture. Pixels are 0xAARRGGBB with straight (not premultiplied) alpha.
struct DecodedPicture {
    Bitmap32 Pixels;
    // The picture's own size; larger than Pixels when the decoder scaled on decoding.
    PictureSize Natural;
    // The alpha is transparency that drawing the picture honours (PNG, GIF, ICO, TIFF with alpha).
    // Otherwise drawing copies the colours opaque; a 32-bit BMP still carries its alpha byte here.
    bool HasAlpha = false;
    // GIF: the pixel (opaque) of the first frame's transparent colour, when it has one.
    std::optional<uint32_t> TransparentKey;
    // Every alpha byte is 255 already (a fully decoded JPEG): no pass needed to make it opaque.
    bool Opaque = false;
};

// Given the picture's natural size, the smallest decoded size the caller can use; a decoder that
// can scale on decoding (JPEG in eighths) picks the smallest scale still at least that large.
using DecodeSizeHint = std::function<PictureSize(PictureSize natural)>;

// Decodes picture files of some formats. Decode runs on the calling thread and owns nothing
// beyond the call; it throws PictureError for a file it cannot read.
class PictureDecoder {
public:
    virtual ~PictureDecoder() = default;
    virtual DecodedPicture Decode(const std::string& path, PictureFormat format, const DecodeSizeHint& hint) = 0;
    // As Decode, into the memory of `recycled` (an earlier picture's pixels) when the decoder can:
    // a show of big pictures then reuses pages already mapped instead of faulting in fresh ones.
    virtual DecodedPicture DecodeInto(const std::string& path, PictureFormat format, const DecodeSizeHint& hint,
                                      Bitmap32&& recycled) {
        (void)recycled;
        return Decode(path, format, hint);
    }
};

// Throws PictureError when a decoded size is empty or above kMaxPicturePixels.
void CheckPictureSize(const std::string& path, int64_t width, int64_t height);

}  // namespace qs
