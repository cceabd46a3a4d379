#pragma once
#include <QDialog>
#include <QImage>
#include <string>

#include "display/PictureDecoder.h"

class QLabel;

namespace qs {

// TExitWindow: the exit banner, a borderless window of the banner picture's size, centred on the
// screen, over a white rectangle with a black outline, with a close symbol at its top right. A click
// on the picture opens its link (when it has one) and closes the window. User-interface thread only.
class TExitWindow : public QDialog {
public:
    TExitWindow(const QImage& banner, std::string link, QWidget* parent = nullptr);

    QLabel* Banner() const { return imgBanner_; }
    QLabel* CloseSymbol() const { return imgClose_; }
    void imgBannerClick();
    void CloseClick() { close(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string link_;
    QLabel* imgBanner_ = nullptr;
    QLabel* imgClose_ = nullptr;
};

// The close symbol of the exit window, 21 x 21 pixels, drawn for this program.
QPixmap ExitCloseSymbol();

// The banner picture as Qt shows it (transparent where the picture has alpha).
QImage BannerImage(const DecodedPicture& picture);

// Shows the exit window modally for picture and link.
void ShowExitWindow(const DecodedPicture& picture, const std::string& link);

}  // namespace qs
