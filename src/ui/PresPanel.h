#pragma once
#include <QFrame>
#include <QIcon>
#include <array>
#include <functional>

#include "host/PresPanel.h"

class QAction;
class QToolButton;

namespace qs {

// One of the panel's pictures, drawn for this program: a white symbol on a dark round face with a
// light rim, so it reads on a light or a dark show.
QIcon PresPicture(PresAction action);

// PresPanel: the presentation's control panel inside the main window, 193 x 41 pixels with a raised
// inner bevel, centred 20 pixels above the bottom of the window, hidden at start. One picture button
// per action (play, pause, back, next, close); a click runs onAction. User-interface thread only.
class PresPanelWidget : public QFrame, public PresPanelView {
public:
    PresPanelWidget(QWidget* window, std::function<void(PresAction)> onAction);

    void SetPanelVisible(bool visible) override;
    bool PanelVisible() const override { return isVisible(); }
    bool PanelContains(ScreenPoint pos) const override;
    void SetActionEnabled(PresAction action, bool enabled) override;

    QAction* Action(PresAction action) const { return actions_[static_cast<int>(action)]; }
    QToolButton* Button(PresAction action) const { return buttons_[static_cast<int>(action)]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The panel's place in the window (which covers the screen).
    void Place();

    std::array<QAction*, kPresActionCount> actions_{};
    std::array<QToolButton*, kPresActionCount> buttons_{};
};

}  // namespace qs
