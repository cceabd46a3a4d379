#include "display/JpegDecoder.h"

#include <turbojpeg.h>

#include <memory>

#include "display/FileBytes.h"

namespace qs {
namespace {

// JPEG files above this are not pictures this program shows.
constexpr int64_t kMaxJpegBytes = int64_t{512} << 20;

struct HandleCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, HandleCloser>;

// The power-of-two scales the fit can use, smallest first.
constexpr tjscalingfactor kScales[] = {{1, 8}, {1, 4}, {1, 2}, {1, 1}};

bool WithinPixelLimit(PictureSize natural, tjscalingfactor s) {
    return int64_t{TJSCALED(natural.Width, s)} * TJSCALED(natural.Height, s) <= kMaxPicturePixels &&
           TJSCALED(natural.Width, s) <= Bitmap32::kMaxSide && TJSCALED(natural.Height, s) <= Bitmap32::kMaxSide;
}

// The smallest scale still at least the wanted size, but never one whose decoded picture passes
// the pixel limit: the limit counts what is decoded, so a 12000 x 9000 photograph shows (scaled
// by 1/2, stretched a little further if a screen wanted more) instead of failing.
tjscalingfactor ChooseScale(PictureSize natural, const DecodeSizeHint& hint) {
    const PictureSize wanted = hint ? hint(natural) : natural;
    tjscalingfactor chosen = kScales[0];
    for (const tjscalingfactor& s : kScales) {
        if (!WithinPixelLimit(natural, s)) break;
        chosen = s;
        if (TJSCALED(natural.Width, s) >= wanted.Width && TJSCALED(natural.Height, s) >= wanted.Height) break;
    }
    return chosen;
}

// The decoder's reason without the name of its function ("tjDecompressHeader3(): ...").
std::string DecoderReason(void* tj) {
    std::string reason = tjGetErrorStr2(tj);
    if (const auto call = reason.find("(): "); call != std::string::npos) reason.erase(0, call + 4);
    return reason;
}

// The header's failure in words: a file that does not start like a JPEG is not one.
std::string HeaderFault(const std::vector<uint8_t>& bytes, void* tj) {
    if (bytes.empty()) return "empty file";
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) return "not a JPEG file";
    return "damaged JPEG file (" + DecoderReason(tj) + ")";
}

// Adobe writes CMYK inverted, which is what almost every CMYK JPEG in the wild is.
void CmykToArgb(const std::vector<uint8_t>& cmyk, Bitmap32& out) {
    const uint8_t* p = cmyk.data();
    uint32_t* d = out.Bits();
    const size_t count = static_cast<size_t>(out.Width()) * out.Height();
    for (size_t i = 0; i < count; ++i, p += 4) {
        const uint32_t k = p[3];
        const uint32_t r = p[0] * k / 255, g = p[1] * k / 255, b = p[2] * k / 255;
        d[i] = 0xFF000000u | r << 16 | g << 8 | b;
    }
}

}  // namespace

DecodedPicture JpegDecoder::Decode(const std::string& path, PictureFormat, const DecodeSizeHint& hint) {
    const std::vector<uint8_t> bytes = ReadPictureFile(path, kMaxJpegBytes);
    TjHandle tj(tjInitDecompress());
    if (!tj) throw PictureError(path + ": cannot start the JPEG decoder");
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(tj.get(), bytes.data(), bytes.size(), &width, &height, &subsampling, &colorspace) != 0)
        throw PictureError(path + ": " + HeaderFault(bytes, tj.get()));

    DecodedPicture picture;
    picture.Natural = {width, height};
    const tjscalingfactor scale = ChooseScale(picture.Natural, hint);
    const int w = TJSCALED(width, scale), h = TJSCALED(height, scale);
    CheckPictureSize(path, w, h);
    picture.Pixels.SetSize(w, h);

    const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    std::vector<uint8_t> cmykPixels;
    unsigned char* target = reinterpret_cast<unsigned char*>(picture.Pixels.Bits());
    if (cmyk) {
        cmykPixels.resize(static_cast<size_t>(w) * h * 4);
        target = cmykPixels.data();
    }
    // Little-endian 0xAARRGGBB is B, G, R, A in memory; TurboJPEG fills the alpha with 0xFF.
    const int pixelFormat = cmyk ? TJPF_CMYK : TJPF_BGRA;
    if (tjDecompress2(tj.get(), bytes.data(), bytes.size(), target, w, w * 4, h, pixelFormat, 0) != 0 &&
        tjGetErrorCode(tj.get()) == TJERR_FATAL)
        throw PictureError(path + ": damaged JPEG file (" + DecoderReason(tj.get()) + ")");
    // A warning (a truncated or slightly damaged file) keeps what decoded, as viewers do.
    if (cmyk) CmykToArgb(cmykPixels, picture.Pixels);
    return picture;
}

}  // namespace qs
