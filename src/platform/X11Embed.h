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
