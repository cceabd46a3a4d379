#include "platform/QtPictureScreenGrabber.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstring>
#include <stdexcept>

#include "core/Raster.h"

namespace qs {

Bitmap32 QtPictureScreenGrabber::GrabScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) throw std::runtime_error("no screen to copy");
    const QImage image = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) throw std::runtime_error("the screen cannot be read");
    Bitmap32 bitmap(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(bitmap.Row(y), image.constScanLine(y), static_cast<size_t>(image.width()) * 4);
    // Parts of the screen no window covers can come back with alpha 0: the screen is opaque.
    SetAlpha(bitmap, 255);
    return bitmap;
}

}  // namespace qs
