// Pixels put straight into an X window (the first picture of a fresh backing store) must land where
// and as they are: read back from the server, not from Qt.
// Needs a real X server: ctest runs it under Xvfb only (offscreen there is no X11 connection).
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Pump.h"
#include "platform/x11/X11Embed.h"

namespace qs {
namespace {

xcb_connection_t* Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The window's pixels as the X server holds them, alpha cleared (a depth-24 window has none).
std::vector<uint32_t> ReadBack(WId window, int x, int y, int w, int h) {
    xcb_connection_t* c = Connection();
    xcb_get_image_reply_t* r = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_window_t>(window), x, y, w, h, ~0u), nullptr);
    std::vector<uint32_t> out;
    if (!r) return out;
    const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(r));
    for (int i = 0; i < w * h; ++i) out.push_back(data[i] & 0x00FFFFFFu);
    std::free(r);
    return out;
}

// Every pixel different from its neighbours, so a shifted row or column shows.
uint32_t PatternAt(int x, int y) { return 0xFF000000u | (static_cast<uint32_t>(x * 7 + y * 131) & 0xFFFFFFu); }

class X11PutTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Connection()) GTEST_SKIP() << "no X11 connection (offscreen)";
        window_.setAttribute(Qt::WA_NoSystemBackground);
        window_.setGeometry(0, 0, kW, kH);
        window_.show();
        ASSERT_TRUE(test::PumpUntil([this] { return window_.windowHandle() && window_.windowHandle()->isExposed(); }, 5000));
        test::PumpFor(100);  // Qt's own first paint is flushed before ours
    }

    static constexpr int kW = 1000, kH = 300;  // 1.2 MB: several requests of at most 256 KiB
    QWidget window_;
};

TEST_F(X11PutTest, AWholeBufferLandsPixelForPixel) {
    std::vector<uint32_t> pixels(static_cast<size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) pixels[static_cast<size_t>(y) * kW + x] = PatternAt(x, y);
    ASSERT_TRUE(PutPixelsToWindow(window_.winId(), 0, 0, pixels.data(), kW, kW, kH));
    const std::vector<uint32_t> shown = ReadBack(window_.winId(), 0, 0, kW, kH);
    ASSERT_EQ(shown.size(), pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(shown[i], pixels[i] & 0x00FFFFFFu) << "pixel " << i % kW << "," << i / kW;
}

// A rectangle of a wider buffer (its rows `stride` apart) goes to its place; around it nothing changes.
TEST_F(X11PutTest, ARectangleOfAWiderBufferLandsAtItsPlace) {
    constexpr int stride = 64, w = 20, h = 10, atX = 300, atY = 120;
    std::vector<uint32_t> source(static_cast<size_t>(stride) * 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < stride; ++x) source[static_cast<size_t>(y) * stride + x] = PatternAt(x, y);
    const std::vector<uint32_t> before = ReadBack(window_.winId(), atX - 1, atY - 1, w + 2, h + 2);
    // The rectangle at (5, 7) of the source.
    ASSERT_TRUE(PutPixelsToWindow(window_.winId(), atX, atY, &source[7 * stride + 5], stride, w, h));
    const std::vector<uint32_t> after = ReadBack(window_.winId(), atX - 1, atY - 1, w + 2, h + 2);
    ASSERT_EQ(after.size(), before.size());
    for (int y = 0; y < h + 2; ++y)
        for (int x = 0; x < w + 2; ++x) {
            const size_t i = static_cast<size_t>(y) * (w + 2) + x;
            const bool inside = x >= 1 && x <= w && y >= 1 && y <= h;
            const uint32_t expected = inside ? PatternAt(5 + x - 1, 7 + y - 1) & 0x00FFFFFFu : before[i];
            ASSERT_EQ(after[i], expected) << "at " << x << "," << y;
        }
}

TEST_F(X11PutTest, AWindowThatIsNotThereIsRefused) {
    const uint32_t pixel = 0xFF112233u;
    EXPECT_FALSE(PutPixelsToWindow(0, 0, 0, &pixel, 1, 1, 1));
    EXPECT_FALSE(PutPixelsToWindow(0x7FFFFFF0u, 0, 0, &pixel, 1, 1, 1));
    EXPECT_FALSE(PutPixelsToWindow(uint64_t{1} << 40, 0, 0, &pixel, 1, 1, 1));
}

}  // namespace
}  // namespace qs
