#pragma once
#include <QSize>
#include <cstdint>
#include <optional>

class QWidget;

namespace qs {

// Size of a foreign X11 window as the server reports it; nullopt when it does not exist or there
// is no X11 connection. (QWindow::fromWinId reports 0 x 0 for foreign windows.)
std::optional<QSize> ForeignWindowSize(uint64_t windowId);

// Makes widget a child of the foreign X11 window, filling it. False when the window is unusable.
bool EmbedWidgetInto(QWidget& widget, uint64_t windowId);

}  // namespace qs
