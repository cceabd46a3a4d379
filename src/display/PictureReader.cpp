/*
 * Maps a file extension to a picture format and hands the file to the decoder registered for that
 * format. The table of decoders is filled by the constructor and can be changed through
 * SetDecoder; Read only looks it up. CheckPictureSize is the size limit that decoders share.
 */
#include "display/PictureReader.h"

#include "core/TextCase.h"
#include "display/GifDecoder.h"
#include "display/JpegDecoder.h"

namespace qs {
namespace {

struct FormatByExtension {
    std::string_view extension;
    PictureFormat format;
};

// The picture reader's formats, as the package's authoring tool names them.
constexpr FormatByExtension kFormats[] = {
    {"bmp", PictureFormat::Bmp},      {"rle", PictureFormat::Bmp},      {"dib", PictureFormat::Bmp},
    {"ico", PictureFormat::Icon},     {"wmf", PictureFormat::Metafile}, {"emf", PictureFormat::Metafile},
    {"jpg", PictureFormat::Jpeg},     {"jpeg", PictureFormat::Jpeg},    {"jpe", PictureFormat::Jpeg},
    {"jfif", PictureFormat::Jpeg},    {"tif", PictureFormat::Tiff},     {"tiff", PictureFormat::Tiff},
    {"fax", PictureFormat::Tiff},     {"png", PictureFormat::Png},      {"gif", PictureFormat::Gif},
};

JpegDecoder& SharedJpegDecoder() {
    static JpegDecoder decoder;  // stateless
    return decoder;
}

GifDecoder& SharedGifDecoder() {
    static GifDecoder decoder;  // stateless
    return decoder;
}

}  // namespace

std::optional<PictureFormat> PictureFormatForExtension(std::string_view extension) {
    // Removes one dot at most; the empty test has to come first because front() on an empty view
    // is undefined.
    if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    for (const FormatByExtension& entry : kFormats)
        if (EqualNoCase(entry.extension, extension)) return entry.format;
    return std::nullopt;
}

void CheckPictureSize(const std::string& path, int64_t width, int64_t height) {
    if (width <= 0 || height <= 0) throw PictureError(path + ": empty picture");
    // The sides are tested before the product, so the multiplication only runs on bounded values
    // and cannot overflow. For the product, 10000 x 10000 is exactly the limit and passes, while
    // 10001 x 10000 is refused.
    if (width > Bitmap32::kMaxSide || height > Bitmap32::kMaxSide || width * height > kMaxPicturePixels)
        throw PictureError(path + ": picture of " + std::to_string(width) + " x " + std::to_string(height) +
                           " pixels is too large");
}

PictureReader::PictureReader(PictureDecoder* others) {
    // Fills every slot first, so the two calls below must follow it or the shared decoders would
    // be overwritten.
    decoders_.fill(others);
    SetDecoder(PictureFormat::Jpeg, &SharedJpegDecoder());
    SetDecoder(PictureFormat::Gif, &SharedGifDecoder());
}

void PictureReader::SetDecoder(PictureFormat format, PictureDecoder* decoder) {
    // The enum value is the index: the seven formats match the array's seven slots, so a new
    // format needs a larger array.
    decoders_[static_cast<size_t>(format)] = decoder;
}

DecodedPicture PictureReader::Read(const std::string& path, const std::string& extension,
                                   const DecodeSizeHint& hint, Bitmap32* recycled) const {
    const std::optional<PictureFormat> format = PictureFormatForExtension(extension);
    if (!format) throw PictureError(path + ": no picture reader for extension \"" + extension + "\"");
    PictureDecoder* decoder = decoders_[static_cast<size_t>(*format)];
    if (!decoder) throw PictureError(path + ": no decoder for this picture format here");
    // The decoder may take the bitmap's memory or ignore it, as the base DecodeInto does, so the
    // caller must not count on its contents afterwards.
    if (recycled) return decoder->DecodeInto(path, *format, hint, std::move(*recycled));
    return decoder->Decode(path, *format, hint);
}

}  // namespace qs
