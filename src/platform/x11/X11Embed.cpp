#include "platform/x11/X11Embed.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qs {

namespace {

xcb_connection_t* Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

bool DisplayAvailable() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0) return true;
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    const bool ok = c && xcb_connection_has_error(c) == 0;
    if (c) xcb_disconnect(c);
    return ok;
}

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

namespace {

constexpr xcb_keysym_t kPrintKeysym = 0xff61;  // XK_Print
// NumLock (Mod2) and CapsLock must not make the grab miss the key.
constexpr uint16_t kLockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr uint16_t kPrintModifiers[] = {0, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1};  // alone; Ctrl+Alt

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
    // All three asked for before the first answer is awaited: one round trip to the server.
    const char* const names[] = {"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"};
    xcb_intern_atom_cookie_t cookies[3];
    for (int i = 0; i < 3; ++i) cookies[i] = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(names[i])), names[i]);
    xcb_atom_t atoms[3];
    for (int i = 0; i < 3; ++i) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, cookies[i], nullptr);
        atoms[i] = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(r);
    }
    const xcb_atom_t state = atoms[0];
    const xcb_atom_t skip[] = {atoms[1], atoms[2]};
    if (state == XCB_ATOM_NONE || skip[0] == XCB_ATOM_NONE) return;
    // Qt keeps the states it finds on the unmapped window when it adds its own at the mapping.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, static_cast<xcb_window_t>(widget.winId()), state, XCB_ATOM_ATOM, 32,
                        2, skip);
    xcb_flush(c);
}

PrintKeyGrab::PrintKeyGrab() {
    xcb_connection_t* c = Connection();
    if (!c) return;
    keycode_ = KeycodeOf(c, kPrintKeysym);
    if (keycode_ == 0) return;
    // Every grab sent before the first is checked: one round trip to the server, not eight.
    std::vector<xcb_void_cookie_t> grabs;
    for (uint16_t mods : kPrintModifiers)
        for (uint16_t lock : kLockVariants)
            grabs.push_back(
                xcb_grab_key_checked(c, 1, RootOf(c), mods | lock, keycode_, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    for (size_t i = 0; i < grabs.size(); ++i) {
        xcb_generic_error_t* error = xcb_request_check(c, grabs[i]);
        if (!error && i == 0) held_ = true;  // the first: the plain key, no lock
        std::free(error);
    }
}

PrintKeyGrab::~PrintKeyGrab() {
    xcb_connection_t* c = Connection();
    if (!c || keycode_ == 0) return;
    for (uint16_t mods : kPrintModifiers)
        for (uint16_t lock : kLockVariants) xcb_ungrab_key(c, keycode_, RootOf(c), mods | lock);
    xcb_flush(c);
}

namespace {

// Whether a depth-24 image travels as 32-bit little-endian pixels (BGRX), as our pixels are.
bool TakesOurPixels(xcb_connection_t* c, uint8_t depth) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (depth != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth) return it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    return false;
}

}  // namespace

bool PutPixelsToWindow(uint64_t windowId, int x, int y, const uint32_t* pixels, int stride, int width, int height) {
    xcb_connection_t* c = Connection();
    if (!c || windowId == 0 || windowId > 0xFFFFFFFFu || width <= 0 || height <= 0 || width > 0xFFFF) return false;
    const auto window = static_cast<xcb_window_t>(windowId);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!geometry) return false;
    const uint8_t depth = geometry->depth;
    std::free(geometry);
    if (!TakesOurPixels(c, depth)) return false;
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, window, 0, nullptr);
    // Requests of at most 256 KiB: the server reads each into a buffer of its size, and one for a
    // whole screen is fresh memory to it every time (50 ms on a virtual machine, against 7 ms).
    const uint64_t maxBytes =
        std::min<uint64_t>(static_cast<uint64_t>(xcb_get_maximum_request_length(c)) * 4 - 64, 256 * 1024);
    // A request carries exactly width pixels per row: rows of a wider buffer go one by one.
    const int rowsPerRequest =
        stride == width ? static_cast<int>(std::clamp<uint64_t>(maxBytes / (static_cast<uint64_t>(width) * 4), 1, 0xFFFF)) : 1;
    for (int top = 0; top < height; top += rowsPerRequest) {
        const int count = std::min(rowsPerRequest, height - top);
        const uint32_t* first = pixels + static_cast<size_t>(top) * stride;
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, static_cast<uint16_t>(width), static_cast<uint16_t>(count),
                      static_cast<int16_t>(x), static_cast<int16_t>(y + top), 0, depth,
                      static_cast<uint32_t>(static_cast<size_t>(width) * count * 4), reinterpret_cast<const uint8_t*>(first));
    }
    xcb_free_gc(c, gc);
    xcb_flush(c);
    return true;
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
