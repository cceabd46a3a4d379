#pragma once
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "core/Bitmap32.h"
#include "trans/Surface.h"

namespace qs {

class QtSurfaceMirror;

// The show's screen: a widget whose pixels are one Bitmap32, painted through an opaque
// Format_RGB32 QImage over the same memory with CompositionMode_Source (no alpha work per frame).
// Transitions and direct shows copy into it on the user-interface thread.
class QtSurface : public QWidget, public Surface {
public:
    explicit QtSurface(QWidget* parent = nullptr);

    // Sizes the buffer (cleared to opaque black, the window's start colour).
    void Resize(int width, int height);

    int Width() const override { return pixels_.Width(); }
    int Height() const override { return pixels_.Height(); }
    void CopyRect(const Rect& dst, const Bitmap32& source, const Rect& src) override;
    Bitmap32 ReadPixels(const Rect& area) const override;

    const Bitmap32& Pixels() const { return pixels_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class QtSurfaceMirror;

    // Copies region of our pixels straight into the backing store painter draws on; false when
    // that store is not a plain 32-bit image at our scale (then QPainter does it).
    bool CopyIntoBackingStore(QPainter& painter, const QRegion& region);
    // A store just made (the first paint, a new size) is new shared memory that faults page by
    // page while we fill it: region goes to the X window directly first, so it shows meanwhile.
    void PutStraightToWindow(const QRegion& region, const QPoint& offset);

    Bitmap32 pixels_;
    QImage view_;  // shares pixels_' memory
    const uchar* storeBits_ = nullptr;  // the backing store's memory at the last paint
    std::vector<QtSurfaceMirror*> mirrors_;  // told of each change; they leave when they go
};

// Another window's view of a surface, scaled to its own size: an output the show does not use
// shows the main screen. It paints from the surface's own pixels (no copy of them); each change
// of the surface asks for a repaint of its part here, and Qt coalesces those.
class QtSurfaceMirror : public QWidget {
public:
    explicit QtSurfaceMirror(QtSurface& source, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~QtSurfaceMirror() override;

    // Repaints the part showing area of the source; a null area means all of it.
    void SourceChanged(const QRect& area = {});

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QtSurface> source_;
};

}  // namespace qs
