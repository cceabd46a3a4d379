/*
 * Draws the program's icon and runs a fixed-size about dialog. The constructor builds the widgets
 * once, with placeholder texts, and reads the caption table there; FormShow then replaces the
 * texts before each showing, and ShowModal calls it, centres the window and blocks until it
 * closes. The website address is kept whole in websiteUrl_, apart from the shortened text on the
 * label, so that a click caught by the event filter opens the full address.
 */
#include "ui/AboutWindow.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <algorithm>

#include "platform/PackageText.h"
#include "platform/WebLinks.h"

namespace qs {

namespace {

constexpr int kWidth = 354;
constexpr int kHeight = 211;
// Used for both the link label's width and the elision limit, which must agree or the ellipsis
// would be clipped.
constexpr int kLinkMaxWidth = 193;
constexpr const char* kPlaceholder = "Slide show screen saver, version 1.0\nMade with quillcrate.";

}  // namespace

// Coordinates ending in .5 put the one-pixel outlines on pixel centres, so antialiasing does not
// blur them over two pixels. Paint order matters: the back slide comes first and the hills come
// last.
QPixmap ProgramIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Two slides, the front one with hills under a sun.
    p.setPen(QPen(QColor(60, 60, 70), 1));
    p.setBrush(QColor(200, 205, 215));
    p.drawRoundedRect(QRectF(7.5, 3.5, 22, 17), 2, 2);
    p.setBrush(QColor(90, 160, 230));
    p.drawRoundedRect(QRectF(2.5, 10.5, 22, 18), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 210, 60));
    p.drawEllipse(QPointF(18.5, 15.5), 2.5, 2.5);
    QPainterPath hills;
    hills.moveTo(3, 28);
    hills.lineTo(9, 19);
    hills.lineTo(13, 24);
    hills.lineTo(17, 20);
    hills.lineTo(24, 28);
    hills.closeSubpath();
    p.setBrush(QColor(40, 130, 60));
    p.drawPath(hills);
    return pixmap;
}

TAboutWindow::TAboutWindow(const std::optional<CaptionTable>& captions, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutWindow"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kWidth, kHeight);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    setWindowTitle(FromPackageText(LookupCaption(captions, "About")));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("imgIcon"));
    icon->setGeometry(16, 16, 32, 32);
    const QIcon appIcon = QApplication::windowIcon();
    // An application without a window icon gets the drawn one instead of an empty label.
    icon->setPixmap(appIcon.isNull() ? ProgramIcon() : appIcon.pixmap(32, 32));

    title_ = new QLabel(QStringLiteral("Screen Saver"), this);
    title_->setObjectName(QStringLiteral("Title"));
    QFont bold = font;
    bold.setBold(true);
    // The pixel size replaces the 8-point size copied from the dialog font.
    bold.setPixelSize(16);
    title_->setFont(bold);
    title_->setTextFormat(Qt::PlainText);
    title_->setGeometry(64, 16, kWidth - 64 - 8, 24);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ScrollBox1"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setGeometry(64, 48, 281, 85);
    // Lets the label follow the width of the scroll area, so that long text wraps and grows
    // downwards. With the horizontal bar off, wider text could not be reached.
    scroll->setWidgetResizable(true);
    text_ = new QLabel(QString::fromLatin1(kPlaceholder));
    text_->setObjectName(QStringLiteral("Text"));
    // Plain text keeps markup in the package's text from being rendered.
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidget(text_);

    link_ = new QLabel(this);
    link_->setObjectName(QStringLiteral("Link"));
    link_->setTextFormat(Qt::PlainText);
    link_->setStyleSheet(QStringLiteral("QLabel#Link { color: blue; text-decoration: underline; }"));
    link_->setCursor(Qt::PointingHandCursor);
    link_->setGeometry(64, 136, kLinkMaxWidth, 16);
    // A QLabel has no clicked signal, so eventFilter watches its mouse releases.
    link_->installEventFilter(this);

    auto* bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    bevel->setGeometry(8, 164, 337, 2);

    btnClose_ = new QPushButton(FromPackageText(LookupCaption(captions, "Close")), this);
    btnClose_->setObjectName(QStringLiteral("btnClose"));
    btnClose_->setGeometry(264, 176, 82, 25);
    btnClose_->setDefault(true);
    connect(btnClose_, &QPushButton::clicked, this, &QDialog::accept);
}

// An empty title or text leaves the label as it is, including what an earlier showing put there.
void TAboutWindow::FormShow(const AboutTexts& texts) {
    if (!texts.Title.empty()) title_->setText(FromPackageText(texts.Title));
    if (!texts.AboutText.empty()) text_->setText(FromPackageText(texts.AboutText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    websiteUrl_ = texts.WebsiteUrl;
    link_->setVisible(!websiteUrl_.empty());
    if (!websiteUrl_.empty()) {
        const QString url = FromPackageText(websiteUrl_);
        // At most 193 pixels wide: a longer address is cut off with an ellipsis.
        link_->setText(link_->fontMetrics().elidedText(url, Qt::ElideRight, kLinkMaxWidth));
        link_->setToolTip(url);
        // Shrinks the label to its text, so that the empty space beside a short address neither
        // shows the hand cursor nor reacts to clicks.
        link_->resize(std::min(kLinkMaxWidth, link_->sizeHint().width()), link_->height());
    }
}

int TAboutWindow::ShowModal(const AboutTexts& texts) {
    FormShow(texts);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // For a 1920 x 1040 area at the origin, the centres are (959, 519) and (176, 105), so the
    // window goes to (783, 414).
    move(screen.center() - rect().center());
    return exec();
}

bool TAboutWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == link_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        LinkClick();
        // True ends the handling of this release; other events go on to the label.
        return true;
    }
    return false;
}

void TAboutWindow::LinkClick() {
    // The address as the package gives it (the dialog's Website button may have prefixed it).
    OpenWebAddress(websiteUrl_);
}

}  // namespace qs
