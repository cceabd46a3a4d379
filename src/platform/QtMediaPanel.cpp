#include "platform/QtMediaPanel.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>

namespace qs {
namespace {

// The panel's native window. Pointer events over it go on to the main window, as if the panel were
// not there, where the show's exit conditions see them. (An input-transparent Qt window would
// redirect its children's map requests to itself, and the view inside would never show.)
class PanelWindow : public QWindow {
public:
    explicit PanelWindow(QWindow* owner) : QWindow(owner), owner_(owner) {}

protected:
    bool event(QEvent* e) override {
        switch (e->type()) {
            case QEvent::MouseMove:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick: {
                auto* m = static_cast<QMouseEvent*>(e);
                QMouseEvent forwarded(m->type(), owner_->mapFromGlobal(m->globalPosition()), m->globalPosition(),
                                      m->button(), m->buttons(), m->modifiers());
                QCoreApplication::sendEvent(owner_, &forwarded);
                return true;
            }
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
                QCoreApplication::sendEvent(owner_, e);
                return true;
            default:
                return QWindow::event(e);
        }
    }

private:
    QWindow* owner_;
};

}  // namespace

QtMediaPanel::QtMediaPanel(QWidget& owner) : owner_(owner) {}

QtMediaPanel::~QtMediaPanel() = default;

QWindow& QtMediaPanel::Window() {
    if (!window_) {
        owner_.winId();  // the main window's native window, the panel's parent
        window_ = std::make_unique<PanelWindow>(owner_.windowHandle());
        window_->setFlags(Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        window_->setGeometry(bounds_.Left, bounds_.Top, bounds_.Width(), bounds_.Height());
        window_->create();
    }
    return *window_;
}

void QtMediaPanel::SetBounds(const Rect& bounds) {
    bounds_ = bounds;
    Window().setGeometry(bounds.Left, bounds.Top, std::max(1, bounds.Width()), std::max(1, bounds.Height()));
}

void QtMediaPanel::Show() {
    Window().show();
    Window().raise();
}

void QtMediaPanel::Hide() {
    if (window_) window_->hide();
}

uint64_t QtMediaPanel::WindowId() { return static_cast<uint64_t>(Window().winId()); }

}  // namespace qs
