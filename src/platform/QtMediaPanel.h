#pragma once
#include <QWindow>
#include <memory>

#include "display/MediaPanel.h"

class QWidget;

namespace qs {

// PanelDisplay on Qt: a native child window of the main window that the Flash view sits in. It is a
// plain QWindow rather than a native child widget, so the window's own painting (the show's
// surface) goes on as before. Mouse and key input over it is handed on to the main window, so the
// show's exit conditions see it; it never takes the keyboard focus. Hidden until shown.
class QtMediaPanel : public MediaPanel {
public:
    // owner: the main window; it must outlive the panel.
    explicit QtMediaPanel(QWidget& owner);
    ~QtMediaPanel() override;

    void SetBounds(const Rect& bounds) override;
    Rect Bounds() const override { return bounds_; }
    void Show() override;
    void Hide() override;
    uint64_t WindowId() override;

private:
    QWindow& Window();

    QWidget& owner_;
    std::unique_ptr<QWindow> window_;  // made when first needed, once the owner has its window
    Rect bounds_;
};

}  // namespace qs
