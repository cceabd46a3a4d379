#include "ui/PreviewTrans.h"

#include <QListWidget>
#include <QMouseEvent>

#include "platform/QtSurface.h"

namespace qs {

PreviewTrans::PreviewTrans(QListWidget* list, QWidget* frame) : list_(list), picture_(new QtSurface(frame)) {
    picture_->setObjectName("ImgPreviewTrans");
    picture_->setGeometry(1, 1, EffectPreview::kWidth, EffectPreview::kHeight);
    // Empty (black) until the first click plays an effect.
    picture_->Resize(EffectPreview::kWidth, EffectPreview::kHeight);
    preview_ = std::make_unique<EffectPreview>(*picture_, dispatcher_);
    // One notification per click, at the press: the current row moving under the press (or on
    // the focus arriving by Tab) is not a second one. A row chosen by key still notifies.
    list_->viewport()->installEventFilter(this);
    list_->installEventFilter(this);
    connect(list_, &QListWidget::currentRowChanged, this, [this] {
        if (!pressed_ && !focusArriving_) lbEffectsClick();
    });
    tmrPreviewTrans_.setInterval(EffectPreview::kTimerMs);
    connect(&tmrPreviewTrans_, &QTimer::timeout, this, [this] { tmrPreviewTransTimer(); });
    tmrPreviewTrans_.start();
}

PreviewTrans::~PreviewTrans() {
    tmrPreviewTrans_.stop();
    preview_.reset();
}

bool PreviewTrans::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::FocusIn) {
        // Qt makes the first row current when the focus arrives; that is no click. Cleared once
        // the focus event has been handled.
        focusArriving_ = true;
        QTimer::singleShot(0, this, [this] { focusArriving_ = false; });
    } else if (watched == list_->viewport()) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick: {
                auto* e = static_cast<QMouseEvent*>(event);
                if (e->button() != Qt::LeftButton) break;
                pressed_ = true;
                if (list_->indexAt(e->position().toPoint()).isValid()) lbEffectsClick();
                break;
            }
            case QEvent::MouseButtonRelease: pressed_ = false; break;
            default: break;
        }
    }
    return false;
}

void PreviewTrans::lbEffectsClick() { preview_->ListClicked(); }

void PreviewTrans::tmrPreviewTransTimer() { preview_->TimerTick(list_->currentRow()); }

}  // namespace qs
