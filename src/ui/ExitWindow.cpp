/*
 * Builds and runs the frameless exit banner dialog. ShowExitWindow turns the decoded picture into
 * a QImage that owns its pixels, sizes a TExitWindow to it and blocks in exec() until the window
 * closes. The two clickable areas are plain labels, so the window installs itself as their event
 * filter and turns left-button releases into the two click methods. Both paths end in close(),
 * which ends exec().
 */
#include "ui/ExitWindow.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "platform/WebLinks.h"

namespace qs {

namespace {

// The symbol's left edge is width - 9 - 21: on a banner 400 pixels wide it starts at 370, covers
// 370 to 390 and leaves 9 pixels free at the right.
constexpr int kCloseSize = 21;
constexpr int kCloseTop = 8;
constexpr int kCloseRight = 9;

}  // namespace

QPixmap ExitCloseSymbol() {
    QPixmap pixmap(kCloseSize, kCloseSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(QColor(200, 40, 40));
    // The half-pixel offset puts the 1-pixel outline on whole pixels, so it stays sharp with
    // antialiasing on and is not cut at the edges.
    p.drawRoundedRect(QRectF(0.5, 0.5, kCloseSize - 1, kCloseSize - 1), 3, 3);
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6, 6), QPointF(15, 15));
    p.drawLine(QPointF(15, 6), QPointF(6, 15));
    return pixmap;
}

QImage BannerImage(const DecodedPicture& picture) {
    const Bitmap32& bits = picture.Pixels;
    // The view only borrows the picture's memory and assumes rows of Width * 4 bytes without
    // padding. Format_RGB32 ignores the fourth byte of a pixel, so a picture without alpha shows
    // opaque.
    const QImage view(reinterpret_cast<const uchar*>(bits.Row(0)), bits.Width(), bits.Height(), bits.Width() * 4,
                      picture.HasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The deep copy lets the result outlive picture.
    return view.copy();
}

TExitWindow::TExitWindow(const QImage& banner, std::string link, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), link_(std::move(link)) {
    setObjectName(QStringLiteral("ExitWindow"));
    setWindowTitle(QStringLiteral("Exit Banner"));
    const QSize size = banner.size();
    setFixedSize(size);

    // Siblings created later lie on top, so this order keeps the white frame behind the picture
    // and the close symbol above it.
    auto* shape1 = new QFrame(this);
    shape1->setObjectName(QStringLiteral("Shape1"));
    shape1->setGeometry(0, 0, size.width(), size.height());
    shape1->setStyleSheet(QStringLiteral("QFrame#Shape1 { background: white; border: 1px solid black; }"));

    imgBanner_ = new QLabel(this);
    imgBanner_->setObjectName(QStringLiteral("imgBanner"));
    imgBanner_->setGeometry(0, 0, size.width(), size.height());
    imgBanner_->setAttribute(Qt::WA_TranslucentBackground);
    imgBanner_->setPixmap(QPixmap::fromImage(banner));
    if (!link_.empty()) imgBanner_->setCursor(Qt::PointingHandCursor);
    imgBanner_->installEventFilter(this);

    imgClose_ = new QLabel(this);
    imgClose_->setObjectName(QStringLiteral("imgClose"));
    imgClose_->setGeometry(size.width() - kCloseRight - kCloseSize, kCloseTop, kCloseSize, kCloseSize);
    imgClose_->setPixmap(ExitCloseSymbol());
    imgClose_->setCursor(Qt::PointingHandCursor);
    imgClose_->setToolTip(QStringLiteral("Close"));
    imgClose_->installEventFilter(this);

    // Centred on the screen, halves rounded toward zero.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // A banner larger than the screen gets a negative offset: (1920 - 2001) / 2 is -40.
    move(screen.left() + (screen.width() - size.width()) / 2, screen.top() + (screen.height() - size.height()) / 2);
}

bool TExitWindow::eventFilter(QObject* watched, QEvent* event) {
    // Acting on the release, not the press, leaves other events to the labels. Returning true
    // below consumes the click.
    if (event->type() != QEvent::MouseButtonRelease) return false;
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
    if (watched == imgClose_) {
        CloseClick();
        return true;
    }
    if (watched == imgBanner_) {
        imgBannerClick();
        return true;
    }
    return false;
}

void TExitWindow::imgBannerClick() {
    if (!link_.empty()) OpenWebAddress(link_);
    close();
}

void ShowExitWindow(const DecodedPicture& picture, const std::string& link) {
    const QImage banner = BannerImage(picture);
    // A picture without pixels shows nothing, since there would be no area to click.
    if (banner.isNull() || banner.width() <= 0 || banner.height() <= 0) return;
    TExitWindow window(banner, link);
    window.exec();
}

}  // namespace qs
