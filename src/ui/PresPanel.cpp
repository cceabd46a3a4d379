/*
 * Draws the button pictures of the presentation panel and runs the panel as a child frame of the
 * window. Each entry of kPresActions becomes a QAction plus a tool button bound to it, and
 * triggering the action passes its PresAction to the callback given at construction. PresPanelRect
 * is the one source of the position, used both to place the panel and to test a point against it.
 * An event filter on the parent window repeats the placement after each resize.
 */
#include "ui/PresPanel.h"

#include <QAction>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>

namespace qs {

namespace {

constexpr int kButtonSize = 32;
constexpr int kButtonGap = 4;

// The tip lies at half height on the side pointed to: Triangle(11, 20, 8, 20, true) has the
// corners (11, 8), (20, 14) and (11, 20).
QPainterPath Triangle(qreal left, qreal right, qreal top, qreal bottom, bool pointsRight) {
    QPainterPath path;
    const qreal mid = (top + bottom) / 2;
    if (pointsRight) {
        path.moveTo(left, top);
        path.lineTo(right, mid);
        path.lineTo(left, bottom);
    } else {
        path.moveTo(right, top);
        path.lineTo(left, mid);
        path.lineTo(right, bottom);
    }
    path.closeSubpath();
    return path;
}

// The symbol of an action in a 28 x 28 box.
QPainterPath Symbol(PresAction action) {
    QPainterPath path;
    switch (action) {
    case PresAction::Play:
        // Set right of the middle on purpose: the centroid is at (11 + 20 + 11) / 3 = 14, the
        // centre of the box.
        path.addPath(Triangle(11, 20, 8, 20, true));
        break;
    case PresAction::Pause:
        path.addRect(9, 8, 3.5, 12);
        path.addRect(15.5, 8, 3.5, 12);
        break;
    case PresAction::Back:
        // Back and Next mirror each other, and both span 8 to 20.
        path.addRect(8, 8, 2.5, 12);
        path.addPath(Triangle(11, 20, 8, 20, false));
        break;
    case PresAction::Next:
        path.addPath(Triangle(8, 17, 8, 20, true));
        path.addRect(17.5, 8, 2.5, 12);
        break;
    case PresAction::Close: {
        QPainterPath cross;
        cross.moveTo(9, 9);
        cross.lineTo(19, 19);
        cross.moveTo(19, 9);
        cross.lineTo(9, 19);
        // PresPicture fills paths without a pen, and bare lines have no area to fill, so the cross
        // is turned into outlines 3 units wide.
        QPainterPathStroker stroker;
        stroker.setWidth(3);
        stroker.setCapStyle(Qt::RoundCap);
        path.addPath(stroker.createStroke(cross));
        path.setFillRule(Qt::WindingFill);  // the two strokes overlap in the middle
        break;
    }
    }
    return path;
}

}  // namespace

QIcon PresPicture(PresAction action) {
    QPixmap pixmap(kPresPictureSize, kPresPictureSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(235, 235, 235), 1.5));
    p.setBrush(QColor(45, 52, 64));
    // The 1.5 pen reaches 0.75 beyond the ellipse; the inset of 1 keeps it inside the pixmap.
    p.drawEllipse(QRectF(1, 1, kPresPictureSize - 2, kPresPictureSize - 2));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Drawn unscaled, so the coordinates in Symbol have to follow any change of kPresPictureSize.
    p.drawPath(Symbol(action).simplified());
    p.end();
    return QIcon(pixmap);
}

PresPanelWidget::PresPanelWidget(QWidget* window, std::function<void(PresAction)> onAction) : QFrame(window) {
    setObjectName(QStringLiteral("PresPanel"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
    setFixedSize(kPresPanelWidth, kPresPanelHeight);
    // Centres the row of buttons with gaps only between them; five buttons take 5 * 32 + 4 * 4 =
    // 176 pixels.
    const int left = (kPresPanelWidth - kPresActionCount * kButtonSize - (kPresActionCount - 1) * kButtonGap) / 2;
    const int top = (kPresPanelHeight - kButtonSize) / 2;
    for (const PresActionInfo& info : kPresActions) {
        // Array slot and place in the row come from the enum value, not the table order, so the
        // values must run from 0 without holes.
        const int i = static_cast<int>(info.Action);
        auto* action = new QAction(PresPicture(info.Action), QString::fromLatin1(info.Caption), this);
        action->setObjectName(QString::fromLatin1(info.Name));
        action->setToolTip(QString::fromLatin1(info.Hint));
        action->setEnabled(info.EnabledAtStart);
        connect(action, &QAction::triggered, this, [onAction, a = info.Action] { onAction(a); });
        auto* button = new QToolButton(this);
        // Swaps the first three characters: a name actPlay would give btnPlay.
        button->setObjectName(QString::fromLatin1(info.Name).replace(0, 3, QStringLiteral("btn")));
        // The button takes icon, tool tip and enabled state from the action and follows later
        // changes, so SetActionEnabled need not touch it.
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        button->setIconSize(QSize(kPresPictureSize, kPresPictureSize));
        // Keeps the keyboard focus where it was when a button is clicked.
        button->setFocusPolicy(Qt::NoFocus);
        button->setGeometry(left + i * (kButtonSize + kButtonGap), top, kButtonSize, kButtonSize);
        actions_[i] = action;
        buttons_[i] = button;
    }
    hide();
    window->installEventFilter(this);
    Place();
}

void PresPanelWidget::Place() {
    const Rect r = PresPanelRect(parentWidget()->width(), parentWidget()->height());
    setGeometry(r.Left, r.Top, r.Width(), r.Height());
}

bool PresPanelWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) Place();
    // The window must still handle its own resize, so nothing is consumed.
    return false;
}

void PresPanelWidget::SetPanelVisible(bool visible) {
    if (visible) Place();
    setVisible(visible);
    // Brings the panel above sibling widgets that would cover it.
    if (visible) raise();
}

bool PresPanelWidget::PanelContains(ScreenPoint pos) const {
    // The panel's rectangle counts whether or not it shows.
    const QPoint p = parentWidget()->mapFromGlobal(QPoint(pos.X, pos.Y));
    const Rect r = PresPanelRect(parentWidget()->width(), parentWidget()->height());
    // Left and top edges count as inside, right and bottom do not.
    return p.x() >= r.Left && p.x() < r.Right && p.y() >= r.Top && p.y() < r.Bottom;
}

void PresPanelWidget::SetActionEnabled(PresAction action, bool enabled) {
    actions_[static_cast<int>(action)]->setEnabled(enabled);
}

}  // namespace qs
