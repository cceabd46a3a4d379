#include "PictureImport.h"

#include <lcms2.h>
#include <turbojpeg.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "ImportDecoders.h"
#include "core/TextCase.h"
#include "display/FileBytes.h"
#include "display/JpegOrientation.h"
#include "display/PictureDecoder.h"

namespace qs::tool {
namespace {

// The same limit the player's JPEG reader has.
constexpr int64_t kMaxFileBytes = int64_t{512} << 20;

using Decoder = RasterImage (*)(std::span<const uint8_t>, bool);

struct ConvertedFormat {
    std::string_view Extension;
    std::string_view Name;
    Decoder Decode;
};

// Formats the player does not read (TIFF it reads, but not its orientation or profile).
constexpr ConvertedFormat kConverted[] = {
    {".heic", "HEIF", DecodeHeif}, {".heif", "HEIF", DecodeHeif}, {".hif", "HEIF", DecodeHeif},
    {".avif", "AVIF", DecodeHeif}, {".webp", "WebP", DecodeWebp}, {".jxl", "JPEG XL", DecodeJxl},
    {".tif", "TIFF", DecodeTiff},  {".tiff", "TIFF", DecodeTiff},
};

const ConvertedFormat* ConvertedFormatOf(std::string_view extension) {
    for (const ConvertedFormat& f : kConverted)
        if (EqualNoCase(f.Extension, extension)) return &f;
    return nullptr;
}

// ---- Colour

struct ProfileCloser {
    void operator()(void* p) const {
        if (p) cmsCloseProfile(p);
    }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
    void operator()(void* t) const {
        if (t) cmsDeleteTransform(t);
    }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

// Transfer codes of ITU-T H.273 that are the sRGB curve in practice (BT.709 and its kin are
// shown through it by every viewer, unspecified is taken as sRGB).
bool SrgbLikeTransfer(int transfer) {
    return transfer == 1 || transfer == 2 || transfer == 6 || transfer == 13 || transfer == 14 || transfer == 15;
}

cmsToneCurve* TransferCurve(int transfer) {
    switch (transfer) {
        case 4: return cmsBuildGamma(nullptr, 2.2);
        case 5: return cmsBuildGamma(nullptr, 2.8);
        case 8: return cmsBuildGamma(nullptr, 1.0);
        default: {
            // IEC 61966-2-1: the sRGB curve as lcms's parametric type 4.
            const cmsFloat64Number srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
            return cmsBuildParametricToneCurve(nullptr, 4, srgb);
        }
    }
}

// The nclx colour as a profile; nothing when it is sRGB (BT.709 primaries, or unspecified).
Profile NclxProfile(const NclxColour& c) {
    if ((c.Primaries == 1 || c.Primaries == 2) && SrgbLikeTransfer(c.Transfer)) return nullptr;
    const cmsCIExyY white{c.White[0], c.White[1], 1.0};
    const cmsCIExyYTRIPLE primaries{{c.Red[0], c.Red[1], 1.0}, {c.Green[0], c.Green[1], 1.0}, {c.Blue[0], c.Blue[1], 1.0}};
    cmsToneCurve* curve = TransferCurve(c.Transfer);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    Profile profile(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(curve);
    return profile;
}

Profile Srgb() { return Profile(cmsCreate_sRGBProfile()); }

std::string ProfileName(void* profile) {
    char name[256] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", name, sizeof name);
    std::string text = name;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text.empty() ? "its colour profile" : "profile \"" + text + "\"";
}

// A profile that maps every colour of a coarse grid to itself within one step is sRGB by another
// name (phones and cameras write several): its picture needs no conversion.
bool ActsAsSrgb(void* profile) {
    const Profile srgb = Srgb();
    const Transform t(cmsCreateTransform(profile, TYPE_RGB_8, srgb.get(), TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE));
    if (!t) return false;
    std::vector<uint8_t> grid, out;
    for (int r = 0; r <= 255; r += 51)
        for (int g = 0; g <= 255; g += 51)
            for (int b = 0; b <= 255; b += 51) grid.insert(grid.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
    out.resize(grid.size());
    cmsDoTransform(t.get(), grid.data(), out.data(), static_cast<cmsUInt32Number>(grid.size() / 3));
    for (size_t i = 0; i < grid.size(); ++i)
        if (std::abs(int{grid[i]} - int{out[i]}) > 1) return false;
    return true;
}

// The profile the picture's numbers are in, when it is one the picture must be converted from.
// Profiles that are not RGB (a grey or CMYK profile on an RGB picture) are not used.
Profile ProfileToConvert(const std::vector<uint8_t>& icc, const std::optional<NclxColour>& nclx) {
    Profile profile;
    if (!icc.empty()) {
        profile.reset(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
        if (!profile) throw PictureError("its colour profile is damaged (--keep-colors stores the numbers as they are)");
        if (cmsGetColorSpace(profile.get()) != cmsSigRgbData) return nullptr;
    } else if (nclx) {
        profile = NclxProfile(*nclx);
    }
    if (profile && ActsAsSrgb(profile.get())) return nullptr;
    return profile;
}

// The perceptual intent: for the matrix profiles cameras and phones write it is the relative
// colorimetric one; for table profiles it is what their maker meant pictures to be shown with.
std::string ConvertToSrgb(RasterImage& image, void* profile) {
    const Profile srgb = Srgb();
    const cmsUInt32Number format = image.Channels == 4 ? TYPE_RGBA_8 : TYPE_RGB_8;
    const Transform t(cmsCreateTransform(profile, format, srgb.get(), format, INTENT_PERCEPTUAL,
                                         image.Channels == 4 ? cmsFLAGS_COPY_ALPHA : 0));
    if (!t) throw PictureError("its colour profile cannot be converted to sRGB (--keep-colors stores the numbers as they are)");
    const size_t row = static_cast<size_t>(image.Width) * image.Channels;
    for (int y = 0; y < image.Height; ++y) {
        uint8_t* line = &image.Pixels[row * y];
        cmsDoTransform(t.get(), line, line, static_cast<cmsUInt32Number>(image.Width));
    }
    return "colours converted to sRGB from " + ProfileName(profile);
}

// ---- Writing

struct TjDeleter {
    void operator()(void* h) const {
        if (h) tjDestroy(h);
    }
};

// The same comment quillcrate build's lossless turn writes, so `list` reports the turn.
void AddTurnNote(std::vector<uint8_t>& jpeg, int orientation) {
    const std::string text = "quillcrate: turned upright from EXIF orientation " + std::to_string(orientation);
    std::vector<uint8_t> segment{0xFF, 0xFE, static_cast<uint8_t>((text.size() + 2) >> 8),
                                 static_cast<uint8_t>((text.size() + 2) & 0xFF)};
    segment.insert(segment.end(), text.begin(), text.end());
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] >= 0xE0 && jpeg[at + 1] <= 0xEF)
        at += 2 + (size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
    jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), segment.begin(), segment.end());
}

std::vector<uint8_t> EncodeJpeg(const RasterImage& image) {
    std::unique_ptr<void, TjDeleter> encoder(tjInitCompress());
    if (!encoder) throw PictureError("libjpeg could not start");
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(encoder.get(), image.Pixels.data(), image.Width, 0, image.Height,
                               image.Channels == 4 ? TJPF_RGBA : TJPF_RGB, &out, &size,
                               image.Subsampled ? TJSAMP_420 : TJSAMP_444, kImportJpegQuality, TJFLAG_ACCURATEDCT);
    std::vector<uint8_t> bytes;
    if (rc == 0) bytes.assign(out, out + size);
    const std::string error = rc == 0 ? "" : tjGetErrorStr2(encoder.get());
    tjFree(out);
    if (rc != 0) throw PictureError("cannot write it as JPEG: " + error);
    return bytes;
}

std::vector<uint8_t> EncodePng(const RasterImage& image) {
    const QImage view(image.Pixels.data(), image.Width, image.Height,
                      static_cast<qsizetype>(image.Width) * image.Channels,
                      image.Channels == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!view.save(&buffer, "PNG")) throw PictureError("cannot write it as PNG");
    return {bytes.begin(), bytes.end()};
}

// What a picture read in goes through: turned, converted, written as JPEG or PNG. `from` names
// the file's format when the package holds another.
ImportedPicture Finish(RasterImage image, std::string_view from, bool keepPng, const ImportOptions& options,
                       void* profile) {
    std::vector<std::string> notes;
    const int orientation = options.KeepOrientation ? 1 : image.Orientation;
    ApplyOrientation(image, orientation);
    if (orientation != 1) notes.push_back("turned upright from EXIF orientation " + std::to_string(orientation));
    if (profile) notes.push_back(ConvertToSrgb(image, profile));
    ImportedPicture out;
    if (image.Channels == 4 || keepPng) {
        out.Bytes = EncodePng(image);
        out.Extension = ".png";
    } else {
        out.Bytes = EncodeJpeg(image);
        if (orientation != 1) AddTurnNote(out.Bytes, orientation);
        out.Extension = ".jpg";
    }
    if (!from.empty()) {
        std::string stored = std::string(from) + " stored as " + (out.Extension == ".png" ? "PNG" : "JPEG");
        if (out.Extension == ".jpg")
            stored += " (quality " + std::to_string(kImportJpegQuality) + (image.Subsampled ? ", 4:2:0)" : ", 4:4:4)");
        if (image.Animated) stored += ", its first frame";
        notes.insert(notes.begin(), stored);
    }
    for (const std::string& n : notes) out.Note += (out.Note.empty() ? "" : "; ") + n;
    return out;
}

std::optional<ImportedPicture> Import(std::span<const uint8_t> bytes, const std::string& extension,
                                      const ImportOptions& options) {
    const std::optional<PictureFormat> playerFormat = PictureFormatForExtension(extension);
    const auto profileOf = [&](const std::vector<uint8_t>& icc, const std::optional<NclxColour>& nclx) {
        return options.KeepColors ? Profile() : ProfileToConvert(icc, nclx);
    };
    if (const ConvertedFormat* format = ConvertedFormatOf(extension)) {
        RasterImage image = format->Decode(bytes, options.KeepOrientation);
        const Profile profile = profileOf(image.Icc, image.Nclx);
        return Finish(std::move(image), format->Name, false, options, profile.get());
    }
    if (playerFormat == PictureFormat::Jpeg) {
        // Only a JPEG whose colours need converting is decoded here; turning alone stays lossless.
        if (options.KeepColors) return std::nullopt;
        const std::vector<uint8_t> icc = JpegIccProfile(bytes);
        if (icc.empty()) return std::nullopt;
        const Profile profile = profileOf(icc, std::nullopt);
        if (!profile) return std::nullopt;
        RasterImage image = DecodeJpeg(bytes, options.KeepOrientation);
        image.Orientation = ExifOrientation(bytes);
        return Finish(std::move(image), "", false, options, profile.get());
    }
    if (playerFormat == PictureFormat::Png) {
        const bool deep = PngBitDepth(bytes) == 16;
        const std::vector<uint8_t> icc = PngIccProfile(bytes);
        const Profile profile = icc.empty() ? Profile() : profileOf(icc, std::nullopt);
        if (!deep && !profile) return std::nullopt;
        // An 8-bit PNG stays a lossless PNG; a 16-bit one is a photo and goes in as other photos do.
        return Finish(DecodePng(bytes, options.KeepOrientation), deep ? "16-bit PNG" : "", !deep, options,
                      profile.get());
    }
    return std::nullopt;
}

}  // namespace

bool IsConvertedPictureExtension(std::string_view extension) { return ConvertedFormatOf(extension) != nullptr; }

std::optional<ImportedPicture> ImportPicture(const std::string& path, const std::string& extension,
                                             const ImportOptions& options) {
    const std::optional<PictureFormat> playerFormat = PictureFormatForExtension(extension);
    if (!ConvertedFormatOf(extension) && playerFormat != PictureFormat::Jpeg && playerFormat != PictureFormat::Png)
        return std::nullopt;
    // The author's files may be links; the reader opens only what they point to.
    std::error_code ec;
    const std::string real = std::filesystem::canonical(path, ec).string();
    if (ec) throw PictureError("cannot read it: " + ec.message());
    std::vector<uint8_t> bytes;
    try {
        bytes = ReadPictureFile(real, kMaxFileBytes);
    } catch (const PictureError& e) {
        // The reader names the file it opened; the caller names the author's.
        const std::string reason = e.what();
        const auto named = reason.find(real + ": ");
        throw PictureError(named == 0 ? reason.substr(real.size() + 2) : reason);
    }
    if (bytes.empty()) throw PictureError("empty file");
    return Import(bytes, extension, options);
}

}  // namespace qs::tool
