#pragma once
// The dialogs place their controls at fixed positions, as they were designed at 96 dpi with a
// small font. With other fonts or a larger font size the captions would be cut or run into the
// next row; these helpers grow controls and their containers instead, keeping order and layout.
#include <QSize>

class QTabWidget;
class QWidget;

namespace qs {

// The size a control needs to show its whole caption (the label's text, the button's or check
// box's text with its indicator, the group's title); an empty size for controls without one.
QSize TextSizeNeeded(const QWidget* control);

// Grows the children of container (recursively) that are smaller than their captions need,
// moves the siblings to their right or below them by as much, and grows every container to
// hold its children with margin to spare. Returns the size container's children now need.
QSize GrowToFitText(QWidget* container, int margin = 8);

// Fits every page of tabs (GrowToFitText) and grows the tab widget so the largest page fits.
void GrowTabsToFitPages(QTabWidget* tabs);

}  // namespace qs
