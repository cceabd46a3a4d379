#pragma once
#include <QWidget>

#include "display/MediaPanel.h"

namespace qs {

// PanelDisplay on Qt: a black native child window of the main window that a player draws into. It
// is disabled and transparent for input (an empty X input shape, which also covers the player's
// own window inside it), so the pointer and keys over it reach the main window and the show's exit
// conditions. Hidden until shown; stays on top of its siblings.
class QtMediaPanel : public QWidget, public MediaPanel {
public:
    explicit QtMediaPanel(QWidget* parent);

    void SetBounds(const Rect& bounds) override;
    Rect Bounds() const override;
    void Show() override;
    void Hide() override;
    uint64_t WindowId() override { return static_cast<uint64_t>(winId()); }
};

}  // namespace qs
