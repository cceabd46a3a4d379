#include "platform/DrawnPresPanel.h"

#include <QAbstractButton>
#include <QImage>

#include "platform/QImageBitmap.h"

namespace qs {

DrawnPresPanel::DrawnPresPanel(PresPanelView& panel, QWidget& widget, OverlaySurface& screen)
    : panel_(panel), widget_(widget), screen_(screen) {}

void DrawnPresPanel::SetPanelVisible(bool visible) {
    visible_ = visible;
    if (visible)
        Draw();
    else
        screen_.HideOverlay();
}

bool DrawnPresPanel::PanelContains(ScreenPoint pos) const {
    // The panel's rectangle counts whether or not it shows, as for the widget.
    const Rect r = Place();
    return pos.X >= r.Left && pos.X < r.Right && pos.Y >= r.Top && pos.Y < r.Bottom;
}

void DrawnPresPanel::SetActionEnabled(PresAction action, bool enabled) {
    panel_.SetActionEnabled(action, enabled);
    if (visible_) Draw();  // a disabled button looks so
}

bool DrawnPresPanel::Click(ScreenPoint pos) {
    if (!visible_ || !PanelContains(pos)) return false;
    const Rect r = Place();
    auto* button = qobject_cast<QAbstractButton*>(widget_.childAt(pos.X - r.Left, pos.Y - r.Top));
    if (button && button->isEnabled()) button->click();
    return true;  // a click between the buttons is the panel's too
}

void DrawnPresPanel::Draw() {
    const Rect r = Place();
    widget_.resize(r.Width(), r.Height());
    QImage picture(r.Width(), r.Height(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(widget_.palette().window().color());
    widget_.render(&picture);
    screen_.ShowOverlay(r.Left, r.Top, BitmapFromQImage(picture, QImage::Format_RGB32));
}

}  // namespace qs
