/*
 * Paints the panel widget into a picture, gives that to the main screen as an overlay, and turns
 * clicks on it back into clicks on the widget's buttons. Drawing and hit testing both take their
 * rectangle from Place(), so they agree on where the panel is. The picture is redrawn when the
 * panel is shown, and when an action is switched while it is visible.
 */
#include "platform/DrawnPresPanel.h"

#include <QAbstractButton>
#include <QImage>

#include "platform/QImageBitmap.h"

namespace qs {

DrawnPresPanel::DrawnPresPanel(PresPanelView& panel, QWidget& widget, OverlaySurface& screen, ToScreen toScreen)
    : panel_(panel), widget_(widget), screen_(screen), toScreen_(std::move(toScreen)) {}

void DrawnPresPanel::SetPanelVisible(bool visible) {
    visible_ = visible;
    if (visible)
        Draw();
    else
        screen_.HideOverlay();
}

std::optional<ScreenPoint> DrawnPresPanel::OnPanel(ScreenPoint pos) const {
    const std::optional<ScreenPoint> at = toScreen_(pos);
    const Rect r = Place();
    // Right and Bottom lie outside: a panel from 100 to 300 takes x 100 to 299, giving 0 to 199.
    if (!at || at->X < r.Left || at->X >= r.Right || at->Y < r.Top || at->Y >= r.Bottom) return std::nullopt;
    return ScreenPoint{at->X - r.Left, at->Y - r.Top};
}

// The panel's rectangle counts whether or not it shows, as for the widget.
bool DrawnPresPanel::PanelContains(ScreenPoint pos) const { return OnPanel(pos).has_value(); }

void DrawnPresPanel::SetActionEnabled(PresAction action, bool enabled) {
    panel_.SetActionEnabled(action, enabled);
    if (visible_) Draw();  // a disabled button looks so
}

bool DrawnPresPanel::Click(ScreenPoint pos) {
    const std::optional<ScreenPoint> at = OnPanel(pos);
    if (!visible_ || !at) return false;
    auto* button = qobject_cast<QAbstractButton*>(widget_.childAt(at->X, at->Y));
    if (button && button->isEnabled()) button->click();
    return true;  // a click between the buttons is the panel's too
}

void DrawnPresPanel::Draw() {
    const Rect r = Place();
    // Click finds buttons with childAt in this layout, so the widget needs the picture's size.
    widget_.resize(r.Width(), r.Height());
    QImage picture(r.Width(), r.Height(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(widget_.palette().window().color());
    widget_.render(&picture);
    screen_.ShowOverlay(r.Left, r.Top, BitmapFromQImage(picture, QImage::Format_RGB32));
}

}  // namespace qs
