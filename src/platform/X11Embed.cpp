/*
 * Does the X11 work that goes past Qt's widgets: probing the display, sizing and embedding into a
 * foreign window, taskbar hints and the Print key grab. The probe opens a connection of its own;
 * the rest borrows Qt's and gives up quietly when there is none. Replies and errors from xcb
 * belong to the caller, hence the calls to free.
 */
#include "platform/X11Embed.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>

namespace qs {

namespace {

// Null before the application object exists and on a platform other than X11.
xcb_connection_t* Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

bool DisplayAvailable() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // Only the first three characters count: "offscreen" returns true at once, while "xcb", an
    // empty value or an unset one goes on to the probe.
    if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0) return true;
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    const bool ok = c && xcb_connection_has_error(c) == 0;
    // A failed xcb_connect still returns an object, which has to be released as well.
    if (c) xcb_disconnect(c);
    return ok;
}

std::optional<QSize> ForeignWindowSize(uint64_t windowId) {
    xcb_connection_t* c = Connection();
    // X11 ids have 32 bits; the cast below would turn 0x100000001 into window 1.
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

namespace {

constexpr xcb_keysym_t kPrintKeysym = 0xff61;  // XK_Print
// NumLock (Mod2) and CapsLock must not make the grab miss the key.
constexpr uint16_t kLockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr uint16_t kPrintModifiers[] = {0, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1};  // alone; Ctrl+Alt

// Searches the server's keyboard table, which holds perCode keysyms for each keycode in turn. With
// first 8 and perCode 7, a match at index 693 is i = 99, k = 0, so keycode 107. Returns 0 when
// nothing matches, which is no real keycode.
uint8_t KeycodeOf(xcb_connection_t* c, xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const uint8_t first = setup->min_keycode;
    const int count = setup->max_keycode - first + 1;
    xcb_get_keyboard_mapping_reply_t* map =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, static_cast<uint8_t>(count)), nullptr);
    if (!map) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    const int perCode = map->keysyms_per_keycode;
    uint8_t found = 0;
    for (int i = 0; i < count && !found; ++i)
        for (int k = 0; k < perCode; ++k)
            if (syms[i * perCode + k] == keysym) {
                found = static_cast<uint8_t>(first + i);
                break;
            }
    std::free(map);
    return found;
}

xcb_window_t RootOf(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

}  // namespace

void SkipTaskbar(QWidget& widget) {
    xcb_connection_t* c = Connection();
    if (!c) return;
    auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        std::free(r);
        return a;
    };
    const xcb_atom_t state = atom("_NET_WM_STATE");
    const xcb_atom_t skip[] = {atom("_NET_WM_STATE_SKIP_TASKBAR"), atom("_NET_WM_STATE_SKIP_PAGER")};
    if (state == XCB_ATOM_NONE || skip[0] == XCB_ATOM_NONE) return;
    // Qt keeps the states it finds on the unmapped window when it adds its own at the mapping.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, static_cast<xcb_window_t>(widget.winId()), state, XCB_ATOM_ATOM, 32,
                        2, skip);
    // No reply is awaited, so without the flush the request could sit in xcb's buffer.
    xcb_flush(c);
}

PrintKeyGrab::PrintKeyGrab() {
    xcb_connection_t* c = Connection();
    if (!c) return;
    keycode_ = KeycodeOf(c, kPrintKeysym);
    // Keycode 0 means any key in a grab request, so going on would take the whole keyboard.
    if (keycode_ == 0) return;
    // A grab matches one exact modifier state, so two combinations times four lock states make
    // eight grabs.
    for (uint16_t mods : kPrintModifiers)
        for (uint16_t lock : kLockVariants) {
            xcb_generic_error_t* error = xcb_request_check(
                c, xcb_grab_key_checked(c, 1, RootOf(c), mods | lock, keycode_, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            // Each grab can fail by itself; only the plain key without locks decides held_.
            if (!error && mods == 0 && lock == 0) held_ = true;
            std::free(error);
        }
}

PrintKeyGrab::~PrintKeyGrab() {
    xcb_connection_t* c = Connection();
    if (!c || keycode_ == 0) return;
    // Ungrabbing a combination that was never obtained has no effect, so failed grabs need no
    // record.
    for (uint16_t mods : kPrintModifiers)
        for (uint16_t lock : kLockVariants) xcb_ungrab_key(c, keycode_, RootOf(c), mods | lock);
    xcb_flush(c);
}

bool EmbedWidgetInto(QWidget& widget, uint64_t windowId) {
    std::optional<QSize> size = ForeignWindowSize(windowId);
    if (!size) return false;
    QWindow* foreign = QWindow::fromWinId(static_cast<WId>(windowId));
    if (!foreign) return false;
    // The foreign QWindow lives as long as the widget that is parented into it.
    foreign->setParent(nullptr);
    // Deferred because the widget is still being torn down when this signal comes, with its window
    // still a child of foreign.
    QObject::connect(&widget, &QObject::destroyed, foreign, [foreign] { foreign->deleteLater(); });
    widget.setWindowFlags(Qt::FramelessWindowHint);
    widget.winId();  // creates the native window
    // windowHandle() is null until the native window exists, so this has to follow winId().
    widget.windowHandle()->setParent(foreign);
    // The position is relative to the new parent; the size is the one read at the start.
    widget.setGeometry(0, 0, size->width(), size->height());
    return true;
}

}  // namespace qs
