#include "platform/QtSurface.h"

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTransform>

#include <algorithm>
#include <cstring>

#include "core/Raster.h"
#include "core/StartTrace.h"
#include "platform/x11/X11Embed.h"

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
    for (QtSurfaceMirror* mirror : mirrors_) mirror->SourceChanged();
}

void QtSurface::resizeEvent(QResizeEvent* event) {
    if (event->size() != QSize(pixels_.Width(), pixels_.Height())) Resize(event->size().width(), event->size().height());
}

void QtSurface::CopyRect(const Rect& dst, const Bitmap32& source, const Rect& src) {
    qs::CopyRect(pixels_, dst, source, src);
    const Rect shown = dst.Intersect(pixels_.BoundsRect());
    if (shown.IsEmpty()) return;
    const QRect area(shown.Left, shown.Top, shown.Width(), shown.Height());
    update(area);
    for (QtSurfaceMirror* mirror : mirrors_) mirror->SourceChanged(area);
}

Bitmap32 QtSurface::ReadPixels(const Rect& area) const {
    Bitmap32 out(std::max(0, area.Width()), std::max(0, area.Height()));
    const Rect inside = area.Intersect(pixels_.BoundsRect());
    if (!inside.IsEmpty()) CopyPixels(out, inside.Left - area.Left, inside.Top - area.Top, pixels_, inside);
    return out;
}

bool QtSurface::CopyIntoBackingStore(QPainter& painter, const QRegion& region) {
    // The widget paints into the window's backing store image (on xcb an image in shared memory
    // that the flush hands to the X server). Our pixels go there row by row on this thread: no
    // composition, and none of the raster engine's splitting of big images over its thread pool,
    // whose hand-offs cost more than the copy when the cores are busy.
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return false;
    QImage& store = *static_cast<QImage*>(device);
    const QTransform toStore = painter.deviceTransform();
    if (toStore.type() > QTransform::TxTranslate || store.devicePixelRatio() != 1.0) return false;
    const bool opaqueStore = store.format() == QImage::Format_RGB32;
    if (!opaqueStore && store.format() != QImage::Format_ARGB32_Premultiplied) return false;
    const QPoint offset(qRound(toStore.dx()), qRound(toStore.dy()));
    const QRect own = view_.rect();
    if (store.constBits() != storeBits_) {
        storeBits_ = store.constBits();
        PutStraightToWindow(region, offset);
    }
    for (const QRect& area : region) {
        // Clipped to our pixels and to the store, in our own coordinates.
        const QRect r = area.intersected(own).intersected(store.rect().translated(-offset));
        if (r.isEmpty()) continue;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const uint32_t* from = pixels_.Row(y) + r.left();
            auto* to = reinterpret_cast<uint32_t*>(store.scanLine(y + offset.y())) + r.left() + offset.x();
            if (opaqueStore) {
                std::memcpy(to, from, static_cast<size_t>(r.width()) * 4);
            } else {
                for (int x = 0; x < r.width(); ++x) to[x] = from[x] | 0xFF000000u;
            }
        }
    }
    return true;
}

void QtSurface::PutStraightToWindow(const QRegion& region, const QPoint& offset) {
    // Only where nothing of ours lies over the surface: the store's flush, which shows the rest,
    // comes later.
    for (const QObject* child : parentWidget() ? parentWidget()->children() : QObjectList{}) {
        const auto* sibling = qobject_cast<const QWidget*>(child);
        if (sibling && sibling != this && sibling->isVisible() && sibling->geometry().intersects(geometry())) return;
    }
    const WId window = this->window()->winId();
    for (const QRect& area : region) {
        const QRect r = area.intersected(view_.rect());
        if (r.isEmpty()) continue;
        if (!PutPixelsToWindow(window, r.left() + offset.x(), r.top() + offset.y(), pixels_.Row(r.top()) + r.left(),
                               pixels_.Width(), r.width(), r.height()))
            return;
    }
    TraceStart("first picture sent");
}

void QtSurface::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (view_.isNull()) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    TraceStart("first paint");
    if (CopyIntoBackingStore(painter, event->region())) return;
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& area : event->region()) painter.drawImage(area, view_, area);
}

QtSurfaceMirror::QtSurfaceMirror(QtSurface& source, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), source_(&source) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    source.mirrors_.push_back(this);
}

QtSurfaceMirror::~QtSurfaceMirror() {
    if (source_) std::erase(source_->mirrors_, this);
}

void QtSurfaceMirror::SourceChanged(const QRect& area) {
    if (area.isNull() || !source_ || source_->view_.isNull()) return update();
    const QTransform scale = QTransform::fromScale(static_cast<double>(width()) / source_->view_.width(),
                                                   static_cast<double>(height()) / source_->view_.height());
    // A pixel more on each side for the rounding of the scaled edges.
    update(scale.mapRect(QRectF(area)).toAlignedRect().adjusted(-1, -1, 1, 1));
}

void QtSurfaceMirror::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (!source_ || source_->view_.isNull()) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    // Only the region asked for is drawn: the painter clips to it.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(rect(), source_->view_);
}

}  // namespace qs
