#include "display/JpegDecoder.h"

#include <turbojpeg.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "display/FileBytes.h"
#include "display/TurboJpegHandle.h"

namespace qs {
namespace {

// JPEG files above this are not pictures this program shows.
constexpr int64_t kMaxJpegBytes = int64_t{512} << 20;

// The reductions TurboJPEG's decoder offers (eighths from 1/8 to 1/1), smallest first; enlarging
// on decoding gains nothing over the stretch.
std::vector<tjscalingfactor> Reductions() {
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    std::vector<tjscalingfactor> result;
    for (int i = 0; factors && i < count; ++i)
        if (factors[i].num <= factors[i].denom) result.push_back(factors[i]);
    std::sort(result.begin(), result.end(), [](const tjscalingfactor& a, const tjscalingfactor& b) {
        return a.num * b.denom < b.num * a.denom;
    });
    if (result.empty() || result.back().num != result.back().denom) result.push_back({1, 1});
    return result;
}

bool WithinPixelLimit(PictureSize natural, tjscalingfactor s) {
    return int64_t{TJSCALED(natural.Width, s)} * TJSCALED(natural.Height, s) <= kMaxPicturePixels &&
           TJSCALED(natural.Width, s) <= Bitmap32::kMaxSide && TJSCALED(natural.Height, s) <= Bitmap32::kMaxSide;
}

// The smallest reduction still at least the wanted size (at 4K a 24-megapixel photo decodes at
// 5/8, at 1080p at 3/8), but never one whose decoded picture passes the pixel limit: the limit
// counts what is decoded, so a 12000 x 9000 photograph shows (scaled down, stretched a little
// further if a screen wanted more) instead of failing.
tjscalingfactor ChooseScale(PictureSize natural, const DecodeSizeHint& hint) {
    static const std::vector<tjscalingfactor> reductions = Reductions();
    const PictureSize wanted = hint ? hint(natural) : natural;
    tjscalingfactor chosen = reductions.front();
    for (const tjscalingfactor& s : reductions) {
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

DecodedPicture JpegDecoder::Decode(const std::string& path, PictureFormat format, const DecodeSizeHint& hint) {
    return DecodeInto(path, format, hint, Bitmap32());
}

DecodedPicture JpegDecoder::DecodeInto(const std::string& path, PictureFormat, const DecodeSizeHint& hint,
                                       Bitmap32&& recycled) {
    const std::vector<uint8_t> bytes = ReadPictureFile(path, kMaxJpegBytes);
    TjHandle tj(tjInitDecompress());
    if (!tj) throw PictureError(path + ": cannot start the JPEG decoder");
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(tj.get(), bytes.data(), bytes.size(), &width, &height, &subsampling, &colorspace) != 0)
        throw PictureError(path + ": " + HeaderFault(bytes, tj.get()));

    DecodedPicture picture;
    picture.Pixels = std::move(recycled);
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
    const bool clean = tjDecompress2(tj.get(), bytes.data(), bytes.size(), target, w, w * 4, h, pixelFormat, 0) == 0;
    if (!clean && tjGetErrorCode(tj.get()) == TJERR_FATAL)
        throw PictureError(path + ": damaged JPEG file (" + DecoderReason(tj.get()) + ")");
    // After a warning some rows may not have been written; CMYK conversion writes opaque pixels.
    picture.Opaque = clean || cmyk;
    // A warning (a truncated or slightly damaged file) keeps what decoded, as viewers do.
    if (cmyk) CmykToArgb(cmykPixels, picture.Pixels);
    return picture;
}

}  // namespace qs
