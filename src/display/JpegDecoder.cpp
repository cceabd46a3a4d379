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

// Of the reductions TurboJPEG's decoder offers (eighths from 1/8 to 1/1), the one giving the
// smallest size still at least the wanted one: at 4K a 24-megapixel photo decodes at 5/8 instead
// of in full, at 1080p at 3/8.
tjscalingfactor ChooseScale(PictureSize natural, const DecodeSizeHint& hint) {
    tjscalingfactor best{1, 1};
    if (!hint) return best;
    const PictureSize wanted = hint(natural);
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    for (int i = 0; factors && i < count; ++i) {
        const tjscalingfactor& s = factors[i];
        if (s.num > s.denom) continue;  // enlarging on decoding gains nothing over the stretch
        const int w = TJSCALED(natural.Width, s), h = TJSCALED(natural.Height, s);
        if (w >= wanted.Width && h >= wanted.Height && w < TJSCALED(natural.Width, best)) best = s;
    }
    return best;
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
        throw PictureError(path + ": " + tjGetErrorStr2(tj.get()));
    CheckPictureSize(path, width, height);

    DecodedPicture picture;
    picture.Natural = {width, height};
    const tjscalingfactor scale = ChooseScale(picture.Natural, hint);
    const int w = TJSCALED(width, scale), h = TJSCALED(height, scale);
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
        throw PictureError(path + ": " + tjGetErrorStr2(tj.get()));
    // A warning (a truncated or slightly damaged file) keeps what decoded, as viewers do.
    if (cmyk) CmykToArgb(cmykPixels, picture.Pixels);
    return picture;
}

}  // namespace qs
