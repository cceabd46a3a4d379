#pragma once
#include <QSize>
#include <cstdint>
#include <optional>

class QWidget;

namespace qs {

// Size of a foreign X11 window as the server reports it; nullopt when it does not exist or there
// is no X11 connection. (QWindow::fromWinId reports 0 x 0 for foreign windows.)
std::optional<QSize> ForeignWindowSize(uint64_t windowId);

// Whether the Qt platform to be used can start: true for a non-X11 platform (offscreen tests), else
// whether the X server named by DISPLAY answers. Call before the application object exists.
bool DisplayAvailable();

// Makes widget a child of the foreign X11 window, filling it. False when the window is unusable.
bool EmbedWidgetInto(QWidget& widget, uint64_t windowId);

// Asks the window manager to leave the widget's window out of the taskbar and the pager
// (_NET_WM_STATE_SKIP_TASKBAR). Call after the last change of window flags and before showing.
void SkipTaskbar(QWidget& widget);

// Puts width x height opaque 32-bit pixels (rows of `stride` pixels) at (x, y) of the X11 window,
// through the connection rather than shared memory, and sends them at once. False, with nothing
// sent, when there is no X11 connection or the window is not a 24-bit window of 32-bit pixels in
// the server's byte order. Used for the first picture of a fresh backing store: filling that
// store's new shared memory costs a page fault per 4 KiB (tens of ms on some virtual machines).
bool PutPixelsToWindow(uint64_t windowId, int x, int y, const uint32_t* pixels, int stride, int width, int height);

// Grabs Print Screen (alone and with Ctrl+Alt, whatever the lock keys) on the X11 root window, so
// that while the saver runs no screenshot tool sees it; released on destruction. Does nothing
// without an X11 connection or when another client holds the grab already.
class PrintKeyGrab {
public:
    PrintKeyGrab();
    ~PrintKeyGrab();
    PrintKeyGrab(const PrintKeyGrab&) = delete;
    PrintKeyGrab& operator=(const PrintKeyGrab&) = delete;

    // Whether at least the plain Print key is ours.
    bool Held() const { return held_; }

private:
    uint8_t keycode_ = 0;
    bool held_ = false;
};

}  // namespace qs
