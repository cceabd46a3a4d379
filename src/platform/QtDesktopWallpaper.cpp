// GIO first: its headers use names that Qt defines as macros (signals).
#include <gio/gio.h>
#include <xcb/xcb.h>

#include "platform/QtDesktopWallpaper.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

namespace qs {

namespace {

constexpr const char* kBackgroundSchema = "org.gnome.desktop.background";

// Centred leaves the switch for the shared return, so a value outside the enum also ends up as
// "centered" and the function returns a string in every case.
const char* GnomeOption(WallpaperStyle style) {
    switch (style) {
    case WallpaperStyle::Tiled: return "wallpaper";
    case WallpaperStyle::Stretched: return "stretched";
    case WallpaperStyle::Centred: break;
    }
    return "centered";
}

// Deleters for the unique_ptrs below: each kind of handle has to go back through its own library's
// release call, and the early returns then need no cleanup code.
template <class T>
struct GFree {
    void operator()(T* p) const { g_free(p); }
};
struct GObjectUnref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
struct SchemaUnref {
    void operator()(GSettingsSchema* p) const { g_settings_schema_unref(p); }
};
// XCB hands replies out as malloc'ed blocks that the caller owns, so they are released with
// free().
struct CFree {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, CFree>;

// The screen-sized picture the root window shows for that style.
QImage RootPicture(const QImage& picture, QSize screen, WallpaperStyle style) {
    QImage out(screen, QImage::Format_RGB32);
    // A new QImage holds undefined pixels; the black shows around a centred picture smaller than
    // the screen and through transparent parts.
    out.fill(Qt::black);
    QPainter p(&out);
    switch (style) {
    case WallpaperStyle::Tiled:
        p.fillRect(out.rect(), QBrush(picture));
        break;
    case WallpaperStyle::Stretched:
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(out.rect(), picture);
        break;
    case WallpaperStyle::Centred:
        // An 800x600 picture on a 1920x1080 screen lands at (560, 240). A 2560x1440 one lands at
        // (-320, -180), so it is cropped equally on opposite sides.
        p.drawImage((screen.width() - picture.width()) / 2, (screen.height() - picture.height()) / 2, picture);
        break;
    }
    return out;
}

// With create false the server only looks the name up and answers XCB_ATOM_NONE if nobody has
// interned it. A failed request gives XCB_ATOM_NONE too, which PixmapProperty accepts and reads as
// "no pixmap".
xcb_atom_t Atom(xcb_connection_t* c, const char* name, bool create) {
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, create ? 0 : 1, std::strlen(name), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The pixmap id a root window property names, or 0.
xcb_pixmap_t PixmapProperty(xcb_connection_t* c, xcb_window_t root, xcb_atom_t atom) {
    if (atom == XCB_ATOM_NONE) return 0;
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom, XCB_ATOM_PIXMAP, 0, 1), nullptr));
    // Any client can write root window properties, so type, format and length are checked before
    // four bytes are copied. A property that does not exist comes back with another type and also
    // ends here.
    if (!reply || reply->type != XCB_ATOM_PIXMAP || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4)
        return 0;
    xcb_pixmap_t id = 0;
    std::memcpy(&id, xcb_get_property_value(reply.get()), 4);
    return id;
}

// Whether the server stores pixels of that depth as 32-bit little-endian words (0x00RRGGBB), the
// layout of QImage::Format_RGB32 on this machine.
bool MatchesRgb32(xcb_connection_t* c, uint8_t depth) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    // PutImage sends QImage rows as they are, without swapping bytes or repacking pixels, so any
    // other layout has to be refused here.
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || (depth != 24 && depth != 32)) return false;
    // Depth says how many bits carry colour, not how many are stored: a server may keep depth 24
    // in 24 or in 32 bits per pixel, and only the latter fits.
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth) return it.data->bits_per_pixel == 32;
    return false;
}

void PutImage(xcb_connection_t* c, xcb_pixmap_t pixmap, xcb_gcontext_t gc, const QImage& image, uint8_t depth) {
    // Requests are bounded: send the picture in bands of rows.
    const uint32_t maxBytes = xcb_get_maximum_request_length(c) * 4u - 64u;
    const int rowBytes = image.width() * 4;
    // The request limit counts 4-byte units, and 64 bytes are kept back for the request's own
    // header. With a limit of 65535 units, 262076 bytes remain; a 1920-pixel row takes 7680, so a
    // band has 34 rows and 1080 rows go out in 32 bands, the last of 26.
    const int rowsPerBand = std::max(1, static_cast<int>(maxBytes / static_cast<uint32_t>(rowBytes)));
    for (int y = 0; y < image.height(); y += rowsPerBand) {
        const int rows = std::min(rowsPerBand, image.height() - y);
        // One pointer covers the whole band because rows of 32-bit pixels follow each other in a
        // QImage without padding.
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, image.width(), rows, 0, y, 0, depth,
                      static_cast<uint32_t>(rows * rowBytes), image.constScanLine(y));
    }
}

}  // namespace

bool ApplyGnomeWallpaper(const std::string& path, WallpaperStyle style) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return false;
    // Looked up first because GSettings aborts the program when asked for a schema that is not
    // installed.
    std::unique_ptr<GSettingsSchema, SchemaUnref> schema(g_settings_schema_source_lookup(source, kBackgroundSchema, TRUE));
    if (!schema) return false;
    // Gives null for a path that is not absolute; nothing has been written by then.
    std::unique_ptr<gchar, GFree<gchar>> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    if (!uri) return false;
    std::unique_ptr<GSettings, GObjectUnref> settings(g_settings_new_full(schema.get(), nullptr, nullptr));
    // Holds the writes back until g_settings_apply, so picture and style change together rather
    // than one after the other.
    g_settings_delay(settings.get());
    g_settings_set_string(settings.get(), "picture-uri", uri.get());
    // Newer GNOME shows a second picture in its dark style.
    if (g_settings_schema_has_key(schema.get(), "picture-uri-dark"))
        g_settings_set_string(settings.get(), "picture-uri-dark", uri.get());
    g_settings_set_string(settings.get(), "picture-options", GnomeOption(style));
    g_settings_apply(settings.get());
    // Writes are handed over asynchronously; this waits for them, so they are not lost if the
    // program ends soon after.
    g_settings_sync();
    return true;
}

bool ApplyRootWindowWallpaper(const std::string& path, WallpaperStyle style) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    // Our own wallpaper file, always a BMP: read as one, never by guessing from its bytes.
    const QImage picture = QImage(QString::fromStdString(path), "BMP").convertToFormat(QImage::Format_RGB32);
    // Converting a null image gives a null image, so this one check covers a file that is missing
    // or unreadable.
    if (picture.isNull()) return false;
    // A connection of our own: only what it made is kept by the server when it closes.
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> conn(xcb_connect(nullptr, nullptr), xcb_disconnect);
    xcb_connection_t* c = conn.get();
    // xcb_connect returns an object even when it fails, so the error is asked for here; such an
    // object must still be disconnected, which conn does.
    if (xcb_connection_has_error(c)) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // Checked before anything is created on the server, so refusing leaves the desktop as it was.
    if (!screen || !MatchesRgb32(c, screen->root_depth)) return false;
    const QImage root = RootPicture(picture, QSize(screen->width_in_pixels, screen->height_in_pixels), style);

    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, root.width(), root.height());
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    PutImage(c, pixmap, gc, root, screen->root_depth);
    // Freed explicitly because the close-down mode set below would otherwise keep it on the server
    // along with the pixmap.
    xcb_free_gc(c, gc);

    // Both atoms are interned before the server is grabbed, which keeps these round trips out of
    // the time other clients are held up.
    const xcb_atom_t rootId = Atom(c, "_XROOTPMAP_ID", true);
    const xcb_atom_t esetrootId = Atom(c, "ESETROOT_PMAP_ID", true);
    // The previous setter's pixmap is freed by ending its kept client, as X wallpaper setters do;
    // only when both properties name it, so no live program is ended.
    xcb_grab_server(c);
    // Reading the old id, ending its client and writing the new id happen under the grab, so no
    // other setter can change the properties in between.
    const xcb_pixmap_t old = PixmapProperty(c, screen->root, rootId);
    if (old != 0 && old == PixmapProperty(c, screen->root, esetrootId)) xcb_kill_client(c, old);
    for (xcb_atom_t atom : {rootId, esetrootId})
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    const uint32_t background = pixmap;
    xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &background);
    // A new background pixmap is not painted by itself; clearing does that, and zero width and
    // height reach to the window's far edges.
    xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
    xcb_ungrab_server(c);
    // Without this the server would free the pixmap on disconnect, and both properties would name
    // a pixmap that is gone.
    xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
    // A round trip, so every request has reached the server before the connection closes.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return true;
}

WallpaperDesktop WaylandWallpaperDesktop(const char* currentDesktop) {
    std::istringstream names(currentDesktop ? currentDesktop : "");
    std::string name;
    // The first known name decides, and names must match whole and in case: "ubuntu:GNOME" passes
    // over "ubuntu" and then gives Gnome.
    while (std::getline(names, name, ':')) {
        // Unity and Budgie show GNOME's background settings.
        for (const char* gnome : {"GNOME", "Unity", "Budgie"})
            if (name == gnome) return WallpaperDesktop::Gnome;
        if (name == "KDE") return WallpaperDesktop::Plasma;
    }
    return WallpaperDesktop::Other;
}

bool ApplyPlasmaWallpaper(const std::string& path, WallpaperStyle style) {
    // Plasma's image wallpaper takes Qt Quick's fill modes: Stretch 0, Tile 3, Pad (centred) 6.
    const int fillMode = style == WallpaperStyle::Stretched ? 0 : style == WallpaperStyle::Tiled ? 3 : 6;
    // A percent-encoded file address holds no quote or backslash to break out of the string.
    const QString uri = QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded);
    const QString script = QStringLiteral(
                               "var all = desktops();"
                               "for (var i = 0; i < all.length; i++) {"
                               "  var d = all[i];"
                               "  d.wallpaperPlugin = 'org.kde.image';"
                               "  d.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];"
                               "  d.writeConfig('Image', '%1');"
                               "  d.writeConfig('FillMode', %2);"
                               "}")
                               .arg(uri)
                               .arg(fillMode);
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
                                                       QStringLiteral("org.kde.PlasmaShell"),
                                                       QStringLiteral("evaluateScript"));
    call << script;
    // Blocks the caller for at most 3000 ms. A timeout, an error or an absent Plasma shell comes
    // back as an error message, which counts as not set.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void QtDesktopWallpaper::Apply(const std::string& path, WallpaperStyle style) {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // Both are tried whatever the first returns, since some desktops draw from the settings
        // and others show the root window.
        ApplyGnomeWallpaper(path, style);
        ApplyRootWindowWallpaper(path, style);
        return;
    }
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    bool set = false;
    switch (WaylandWallpaperDesktop(desktop)) {
    case WallpaperDesktop::Gnome: set = ApplyGnomeWallpaper(path, style); break;
    case WallpaperDesktop::Plasma: set = ApplyPlasmaWallpaper(path, style); break;
    case WallpaperDesktop::Other: break;
    }
    // Also reached when the desktop was recognised but its call failed, not just for Other.
    if (!set)
        std::fprintf(stderr,
                     "quillsaver: the wallpaper is saved as %s; this Wayland desktop (%s) gives no way to set it "
                     "from here (GNOME and KDE Plasma do)\n",
                     path.c_str(), desktop && *desktop ? desktop : "XDG_CURRENT_DESKTOP not set");
}

}  // namespace qs
