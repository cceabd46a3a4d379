#include "platform/QtPictureScreenGrabber.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <stdexcept>

#include "core/Raster.h"
#include "platform/QImageBitmap.h"

namespace qs {

Bitmap32 QtPictureScreenGrabber::GrabScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) throw std::runtime_error("no screen to copy");
    Bitmap32 bitmap = BitmapFromQImage(screen->grabWindow(0).toImage(), QImage::Format_RGB32);
    if (bitmap.IsEmpty()) throw std::runtime_error("the screen cannot be read");
    // Parts of the screen no window covers can come back with alpha 0: the screen is opaque.
    SetAlpha(bitmap, 255);
    return bitmap;
}

}  // namespace qs
