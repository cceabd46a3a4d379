/*
 * Converts a Qt picture to the wanted 32-bit format, then copies it row by row, since QImage finds
 * each row through constScanLine.
 */
#include "platform/QImageBitmap.h"

#include <cstring>

namespace qs {

Bitmap32 BitmapFromQImage(const QImage& image, QImage::Format format) {
    const QImage converted = image.convertToFormat(format);
    Bitmap32 bitmap(converted.width(), converted.height());
    for (int y = 0; y < converted.height(); ++y)
        std::memcpy(bitmap.Row(y), converted.constScanLine(y), static_cast<size_t>(converted.width()) * 4);
    return bitmap;
}

}  // namespace qs
