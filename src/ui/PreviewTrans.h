#pragma once
#include <QObject>
#include <QTimer>
#include <memory>

#include "platform/QtUiDispatcher.h"
#include "trans/EffectPreview.h"

class QListWidget;
class QWidget;

namespace qs {

class QtSurface;

// The live effect preview of the settings dialog's Effects tab: the picture ImgPreviewTrans inside
// frame (at 1,1, 119 x 95), the timer tmrPreviewTrans and the click notification of list. Owned by
// the dialog and destroyed before its widgets: a running preview is stopped and waited for first.
// User-interface thread only.
class PreviewTrans : public QObject {
public:
    PreviewTrans(QListWidget* list, QWidget* frame);
    ~PreviewTrans() override;

    QtSurface* Picture() const { return picture_; }
    EffectPreview& Logic() { return *preview_; }

protected:
    // Mouse presses (a double-click's second press included) on the list's rows are its clicks.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void lbEffectsClick();
    void tmrPreviewTransTimer();

    QListWidget* list_;
    QtSurface* picture_;
    QtUiDispatcher dispatcher_;
    QTimer tmrPreviewTrans_;
    // While a press or the focus arriving moves the current row, that move is no click of its own.
    bool pressed_ = false;
    bool focusArriving_ = false;
    std::unique_ptr<EffectPreview> preview_;  // last: destroyed first
};

}  // namespace qs
