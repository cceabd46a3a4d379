/*
 * Turns a picture file into pixels with Qt's image readers, or hands it to the metafile decoder
 * when the format is Metafile. Other formats are read whole into memory, checked by their first
 * bytes and size, decoded and converted to a DecodedPicture. Failures found here are thrown as
 * PictureError with the path in front. The size hint only matters for metafiles; the rest come out
 * at their natural size.
 */
#include "platform/QtPictureDecoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cctype>
#include <string_view>

#include "display/BmpAlpha.h"
#include "display/FileBytes.h"
#include "platform/MetafileChild.h"
#include "platform/QImageBitmap.h"

namespace qs {
namespace {

constexpr int64_t kMaxFileBytes = int64_t{256} << 20;

// Null means Qt has no reader here for the format; Decode refuses it before UpperName, which needs
// a non-null name.
const char* QtFormatName(PictureFormat format) {
    switch (format) {
        case PictureFormat::Bmp: return "bmp";
        case PictureFormat::Icon: return "ico";
        case PictureFormat::Tiff: return "tiff";
        case PictureFormat::Png: return "png";
        default: return nullptr;
    }
}

// What every file of the format starts with (ICO and TIFF have two forms; the first is enough to
// tell a picture from text).
bool StartsLike(PictureFormat format, const std::vector<uint8_t>& bytes) {
    auto starts = [&](std::string_view magic) {
        // The length test comes first so that a short file is not read past its end. The cast
        // matters where char is signed: 0x89 would be -119 there and never equal the byte 137.
        return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin(),
                                                          [](char m, uint8_t b) { return static_cast<uint8_t>(m) == b; });
    };
    switch (format) {
        case PictureFormat::Bmp: return starts("BM");
        case PictureFormat::Png: return starts("\x89PNG");
        case PictureFormat::Tiff: return starts("II*") || starts("MM");
        default: return true;
    }
}

std::string UpperName(PictureFormat format) {
    std::string name = QtFormatName(format);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    return name;
}

}  // namespace

// The limit is in whole megabytes and the division rounds down, hence the added 1: 100,000,000
// pixels would give 381 + 1 = 382.
QtPictureDecoder::QtPictureDecoder() : metafiles_(MetafileHelper(), {}, ChosenMetafileModule) {
    // Our own pixel limit (checked before decoding) is the one that counts; Qt's default is lower.
    QImageReader::setAllocationLimit(static_cast<int>(kMaxPicturePixels * 4 / (1024 * 1024)) + 1);
}

DecodedPicture QtPictureDecoder::Decode(const std::string& path, PictureFormat format, const DecodeSizeHint& hint) {
    if (format == PictureFormat::Metafile) return metafiles_.Decode(path, format, hint);
    const char* qtFormat = QtFormatName(format);
    if (!qtFormat) throw PictureError(path + ": no reader for this picture format here");
    const std::vector<uint8_t> bytes = ReadPictureFile(path, kMaxFileBytes);
    // Said in words before a reader sees it (libpng would also print its own complaint).
    if (bytes.empty()) throw PictureError(path + ": empty file");
    if (!StartsLike(format, bytes)) throw PictureError(path + ": not a " + UpperName(format) + " file");
    // fromRawData does not copy, so bytes must outlive data, buffer and reader.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, qtFormat);
    reader.setAutoDetectImageFormat(false);
    // Read before decoding, so an oversized picture is refused early. A reader that cannot tell
    // gives an invalid size, which leaves the check to the decoded image below.
    const QSize size = reader.size();
    if (size.isValid()) CheckPictureSize(path, size.width(), size.height());
    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw PictureError(path + ": damaged " + UpperName(format) + " file (" + reader.errorString().toStdString() + ")");
    CheckPictureSize(path, image.width(), image.height());

    DecodedPicture picture;
    picture.Natural = {image.width(), image.height()};
    // HasAlpha stays false for a BMP even when its fourth byte ends up in Pixels.
    picture.HasAlpha = format != PictureFormat::Bmp && image.hasAlphaChannel();
    picture.Pixels = BitmapFromQImage(image);
    if (format == PictureFormat::Bmp) TakeBmp32Alpha(bytes, picture.Pixels);
    return picture;
}

}  // namespace qs
