#include "platform/QtMediaPanel.h"

#include <QPalette>
#include <QWindow>

namespace qs {

QtMediaPanel::QtMediaPanel(QWidget* parent) : QWidget(parent) {
    // Only the panel gets an X window of its own: the main window's surface stays a plain widget.
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setEnabled(false);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    hide();
    // The input shape is what lets the pointer through; the widget attribute alone does not reach
    // an already created native window.
    winId();
    if (QWindow* window = windowHandle()) window->setFlag(Qt::WindowTransparentForInput, true);
}

void QtMediaPanel::SetBounds(const Rect& bounds) {
    setGeometry(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
}

Rect QtMediaPanel::Bounds() const {
    const QRect g = geometry();
    return Rect::FromSize(g.x(), g.y(), g.width(), g.height());
}

void QtMediaPanel::Show() {
    show();
    raise();
}

void QtMediaPanel::Hide() { hide(); }

}  // namespace qs
