#include "platform/QtSurface.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include "core/Raster.h"

namespace qs {

namespace {
constexpr uint32_t kOpaqueBlack = 0xFF000000;
}

QtSurface::QtSurface(QWidget* parent) : QWidget(parent) {
    // We paint every pixel ourselves: no background fill before each frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Input goes to the main window, which applies the exit conditions.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void QtSurface::Resize(int width, int height) {
    pixels_.SetSize(width, height);
    FillRect(pixels_, pixels_.BoundsRect(), kOpaqueBlack);
    view_ = QImage(reinterpret_cast<uchar*>(pixels_.Bits()), width, height, width * 4, QImage::Format_RGB32);
    update();
}

void QtSurface::resizeEvent(QResizeEvent* event) {
    if (event->size() != QSize(pixels_.Width(), pixels_.Height())) Resize(event->size().width(), event->size().height());
}

void QtSurface::CopyRect(const Rect& dst, const Bitmap32& source, const Rect& src) {
    qs::CopyRect(pixels_, dst, source, src);
    const Rect shown = dst.Intersect(pixels_.BoundsRect());
    if (!shown.IsEmpty()) update(QRect(shown.Left, shown.Top, shown.Width(), shown.Height()));
}

Bitmap32 QtSurface::ReadPixels(const Rect& area) const {
    Bitmap32 out(std::max(0, area.Width()), std::max(0, area.Height()));
    const Rect inside = area.Intersect(pixels_.BoundsRect());
    if (!inside.IsEmpty()) CopyPixels(out, inside.Left - area.Left, inside.Top - area.Top, pixels_, inside);
    return out;
}

void QtSurface::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (view_.isNull()) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(event->rect(), view_, event->rect());
}

}  // namespace qs
