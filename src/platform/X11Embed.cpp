#include "platform/X11Embed.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>

namespace qs {

namespace {

xcb_connection_t* Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

std::optional<QSize> ForeignWindowSize(uint64_t windowId) {
    xcb_connection_t* c = Connection();
    if (!c || windowId == 0 || windowId > 0xFFFFFFFFu) return std::nullopt;
    xcb_get_geometry_cookie_t cookie = xcb_get_geometry(c, static_cast<xcb_drawable_t>(windowId));
    xcb_generic_error_t* error = nullptr;
    xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(c, cookie, &error);
    std::free(error);
    if (!reply) return std::nullopt;
    QSize size(reply->width, reply->height);
    std::free(reply);
    return size;
}

bool EmbedWidgetInto(QWidget& widget, uint64_t windowId) {
    std::optional<QSize> size = ForeignWindowSize(windowId);
    if (!size) return false;
    QWindow* foreign = QWindow::fromWinId(static_cast<WId>(windowId));
    if (!foreign) return false;
    // The foreign QWindow lives as long as the widget that is parented into it.
    foreign->setParent(nullptr);
    QObject::connect(&widget, &QObject::destroyed, foreign, [foreign] { foreign->deleteLater(); });
    widget.setWindowFlags(Qt::FramelessWindowHint);
    widget.winId();  // creates the native window
    widget.windowHandle()->setParent(foreign);
    widget.setGeometry(0, 0, size->width(), size->height());
    return true;
}

}  // namespace qs
