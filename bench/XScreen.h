#pragma once
// The X server's screen as the benchmarks watch it: single pixels read back from the root window,
// which is what a viewer sees.
#include <xcb/xcb.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace qs::bench {

struct Rgb {
    int r, g, b;
};

// Within JPEG and scaling noise of each other.
inline bool Near(Rgb a, Rgb b) {
    return std::abs(a.r - b.r) < 24 && std::abs(a.g - b.g) < 24 && std::abs(a.b - b.b) < 24;
}

class XScreen {
public:
    // runner: the script that starts the Xvfb, named in the error without a display.
    explicit XScreen(const std::string& runner) {
        conn_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(conn_)) {
            xcb_disconnect(conn_);
            throw std::runtime_error("no X display (run " + runner + ")");
        }
        const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
        root_ = s->root;
        width_ = s->width_in_pixels;
        height_ = s->height_in_pixels;
    }
    ~XScreen() { xcb_disconnect(conn_); }
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    // One pixel as X shows it now; -1s when it cannot be read.
    Rgb Pixel(int x, int y) {
        xcb_get_image_cookie_t c = xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, x, y, 1, 1, ~0u);
        xcb_get_image_reply_t* r = xcb_get_image_reply(conn_, c, nullptr);
        if (!r) return {-1, -1, -1};
        const uint8_t* d = xcb_get_image_data(r);
        const Rgb rgb{d[2], d[1], d[0]};
        std::free(r);
        return rgb;
    }
    Rgb Centre() { return Pixel(width_ / 2, height_ / 2); }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    xcb_connection_t* conn_;
    xcb_window_t root_;
    int width_, height_;
};

}  // namespace qs::bench
