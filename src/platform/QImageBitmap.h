#pragma once
#include <QImage>

#include "core/Bitmap32.h"

namespace qs {

// The pixels of image as a Bitmap32, converted to format first: ARGB32 or RGB32, which both keep
// one 0xAARRGGBB word per pixel as Bitmap32 does.
Bitmap32 BitmapFromQImage(const QImage& image, QImage::Format format = QImage::Format_ARGB32);

}  // namespace qs
