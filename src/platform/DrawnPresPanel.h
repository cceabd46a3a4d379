#pragma once
#include <QWidget>
#include <functional>
#include <optional>

#include "host/OverlaySurface.h"
#include "host/PresPanel.h"

namespace qs {

// The presentation's control panel drawn into the show's own frame, for screens where no Qt widget
// can sit above the show (Wayland layer surfaces): the panel widget, never shown itself, is drawn
// into a picture that the screen keeps over everything else, and a click on that picture reaches
// the button under it. User-interface thread only.
class DrawnPresPanel : public PresPanelView {
public:
    // The main screen's pixel under a pointer position, none when the pointer is off it.
    using ToScreen = std::function<std::optional<ScreenPoint>(ScreenPoint)>;

    // panel: the panel's logic view; widget: the same panel as a widget; screen: the main screen.
    // All three outlive this object. toScreen maps the pointer positions the show passes.
    DrawnPresPanel(PresPanelView& panel, QWidget& widget, OverlaySurface& screen, ToScreen toScreen);

    void SetPanelVisible(bool visible) override;
    bool PanelVisible() const override { return visible_; }
    bool PanelContains(ScreenPoint pos) const override;
    void SetActionEnabled(PresAction action, bool enabled) override;
    bool Click(ScreenPoint pos) override;

private:
    Rect Place() const { return PresPanelRect(screen_.Width(), screen_.Height()); }
    void Draw();
    // The panel-local point under pos, none when pos is off the panel.
    std::optional<ScreenPoint> OnPanel(ScreenPoint pos) const;

    PresPanelView& panel_;
    QWidget& widget_;
    OverlaySurface& screen_;
    ToScreen toScreen_;
    bool visible_ = false;
};

}  // namespace qs
