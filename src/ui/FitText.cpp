#include "ui/FitText.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <climits>
#include <vector>

namespace qs {

namespace {

// Space a group box's title takes beside its text (the frame's indent on both sides).
constexpr int kGroupTitleIndent = 24;
// Space around a push button's text (the bevel and a little air).
constexpr int kButtonPadding = 16;

// Plain panels and group boxes hold the dialog's controls; other widgets with children (spin
// boxes, lists, the preview frame) are single controls.
bool IsContainer(const QWidget* w) {
    return qobject_cast<const QGroupBox*>(w) || w->metaObject() == &QWidget::staticMetaObject;
}

std::vector<QWidget*> DirectChildren(QWidget* parent) {
    std::vector<QWidget*> children;
    for (QObject* o : parent->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow()) children.push_back(w);
    return children;
}

// A list of check boxes shows its longest row whole, with the indicator and a scroll bar.
QSize ListSizeNeeded(const QListWidget* list) {
    int widest = 0;
    for (int r = 0; r < list->count(); ++r)
        widest = std::max(widest, list->fontMetrics().horizontalAdvance(list->item(r)->text()));
    const QStyle* style = list->style();
    const int indicator = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list) + 8;
    const int scrollBar = style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    return {widest + indicator + scrollBar + 2 * list->frameWidth() + 8, 0};
}

// Rows of a list are as tall as its font needs (the design gives them a fixed height).
void FitRows(QListWidget* list) {
    const int needed = list->fontMetrics().height() + 2;
    for (int r = 0; r < list->count(); ++r) {
        QListWidgetItem* row = list->item(r);
        if (row->sizeHint().height() >= 0 && row->sizeHint().height() < needed)
            row->setSizeHint(QSize(row->sizeHint().width(), needed));
    }
}

// Moves the siblings that lie after `grown` (to its right on its rows, or below it) by the growth.
void ShiftFollowers(QWidget* grown, const QRect& before, int dx, int dy) {
    for (QWidget* sibling : DirectChildren(grown->parentWidget())) {
        if (sibling == grown) continue;
        const QRect g = sibling->geometry();
        const bool sameRows = g.top() < before.bottom() && g.bottom() > before.top();
        if (dx > 0 && sameRows && g.left() >= before.right()) sibling->move(g.x() + dx, g.y());
        if (dy > 0 && g.top() >= before.bottom()) sibling->move(sibling->x(), sibling->y() + dy);
    }
}

// A group box's rows start below its title.
void KeepRowsBelowTitle(QGroupBox* group) {
    const int titleBottom = group->fontMetrics().height() + 4;
    int top = INT_MAX;
    for (QWidget* child : DirectChildren(group)) top = std::min(top, child->y());
    if (top == INT_MAX || top >= titleBottom) return;
    for (QWidget* child : DirectChildren(group)) child->move(child->x(), child->y() + titleBottom - top);
}

// The bounding box of the children that take space (hidden ones are skipped by the dialog's own
// rules and may come back, so they count too).
QRect ChildrenBox(QWidget* container) {
    QRect box;
    for (QWidget* child : DirectChildren(container)) box = box.united(child->geometry());
    return box;
}

}  // namespace

QSize TextSizeNeeded(const QWidget* control) {
    if (auto* label = qobject_cast<const QLabel*>(control)) return label->text().isEmpty() ? QSize() : label->sizeHint();
    if (auto* push = qobject_cast<const QPushButton*>(control)) {
        // The style's hint asks for more height than the design's buttons have; the text is
        // what must fit.
        if (push->text().isEmpty()) return {};
        QString text = push->text();
        text.remove(QLatin1Char('&'));
        const QFontMetrics metrics = push->fontMetrics();
        return {metrics.horizontalAdvance(text) + kButtonPadding, metrics.height() + kButtonPadding / 2};
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text().isEmpty() ? QSize() : button->sizeHint();
    if (auto* group = qobject_cast<const QGroupBox*>(control)) {
        if (group->title().isEmpty()) return {};
        QString title = group->title();
        title.remove(QLatin1Char('&'));
        return {group->fontMetrics().horizontalAdvance(title) + kGroupTitleIndent, 0};
    }
    if (auto* list = qobject_cast<const QListWidget*>(control)) return ListSizeNeeded(list);
    return {};
}

QSize GrowToFitText(QWidget* container, int margin) {
    container->ensurePolished();
    if (auto* group = qobject_cast<QGroupBox*>(container)) KeepRowsBelowTitle(group);
    std::vector<QWidget*> children = DirectChildren(container);
    // Top to bottom, then left to right, so a shift never moves a control that was already fitted.
    std::sort(children.begin(), children.end(), [](QWidget* a, QWidget* b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    for (QWidget* child : children) {
        child->ensurePolished();
        if (auto* list = qobject_cast<QListWidget*>(child)) FitRows(list);
        QSize needed = TextSizeNeeded(child);
        if (IsContainer(child) && !DirectChildren(child).empty()) {
            const QSize inner = GrowToFitText(child, margin);
            needed = needed.expandedTo(inner);
        }
        const QRect before = child->geometry();
        const int dx = std::max(0, needed.width() - before.width());
        const int dy = std::max(0, needed.height() - before.height());
        if (dx == 0 && dy == 0) continue;
        child->resize(before.width() + dx, before.height() + dy);
        ShiftFollowers(child, before, dx, dy);
    }
    const QRect box = ChildrenBox(container);
    return box.isNull() ? QSize() : QSize(box.right() + 1 + margin, box.bottom() + 1 + margin);
}

// The groups of a page share one right edge, as designed.
void AlignGroupRightEdges(QWidget* page) {
    int right = 0;
    for (QWidget* child : DirectChildren(page))
        if (qobject_cast<QGroupBox*>(child)) right = std::max(right, child->geometry().right());
    for (QWidget* child : DirectChildren(page))
        if (qobject_cast<QGroupBox*>(child)) child->resize(right - child->x() + 1, child->height());
}

void GrowTabsToFitPages(QTabWidget* tabs) {
    QSize pages;
    for (int i = 0; i < tabs->count(); ++i) {
        pages = pages.expandedTo(GrowToFitText(tabs->widget(i), 12));
        AlignGroupRightEdges(tabs->widget(i));
    }
    // The tab bar above the pages and the frame around them.
    const int frame = tabs->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tabs) * 2;
    const QSize chrome(frame, tabs->tabBar()->sizeHint().height() + frame);
    // Every tab shows whole, without scroll arrows.
    const QSize tabBar(tabs->tabBar()->sizeHint().width() + frame, 0);
    tabs->resize(tabs->size().expandedTo(pages + chrome).expandedTo(tabBar));
}

}  // namespace qs
