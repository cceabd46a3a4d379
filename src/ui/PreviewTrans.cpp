#include "ui/PreviewTrans.h"

#include <QListWidget>

#include "platform/QtSurface.h"

namespace qs {

PreviewTrans::PreviewTrans(QListWidget* list, QWidget* frame) : list_(list), picture_(new QtSurface(frame)) {
    picture_->setObjectName("ImgPreviewTrans");
    picture_->setGeometry(1, 1, EffectPreview::kWidth, EffectPreview::kHeight);
    // Empty (black) until the first click plays an effect.
    picture_->Resize(EffectPreview::kWidth, EffectPreview::kHeight);
    preview_ = std::make_unique<EffectPreview>(*picture_, dispatcher_);
    connect(list_, &QListWidget::itemClicked, this, [this] { lbEffectsClick(); });
    connect(list_, &QListWidget::currentRowChanged, this, [this] { lbEffectsClick(); });
    tmrPreviewTrans_.setInterval(EffectPreview::kTimerMs);
    connect(&tmrPreviewTrans_, &QTimer::timeout, this, [this] { tmrPreviewTransTimer(); });
    tmrPreviewTrans_.start();
}

PreviewTrans::~PreviewTrans() {
    tmrPreviewTrans_.stop();
    preview_.reset();
}

void PreviewTrans::lbEffectsClick() { preview_->ListClicked(); }

void PreviewTrans::tmrPreviewTransTimer() { preview_->TimerTick(list_->currentRow()); }

}  // namespace qs
