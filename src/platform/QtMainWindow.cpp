#include "platform/QtMainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QCursor>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "core/StartTrace.h"
#include "platform/PackageText.h"
#include "platform/x11/X11Embed.h"

namespace qs {

namespace {

// Size of the window where nothing else decides it (an unparented preview).
constexpr QSize kDesignedSize(640, 480);

// PrImage: the preview picture stretched over the whole control.
class PreviewPicture : public QWidget {
public:
    using QWidget::QWidget;
    bool Load(const QString& path) {
        QImage image(path);
        if (image.isNull()) return false;
        image_ = std::move(image);
        update();
        return true;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        if (!image_.isNull()) p.drawImage(rect(), image_);
    }

private:
    QImage image_;
};

// Image32 before the show's surface replaces it: the window colour.
class PlainArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
};

InputMessage::Key KeyOf(int key) {
    switch (key) {
        case Qt::Key_Escape: return InputMessage::Key::Escape;
        case Qt::Key_F1: return InputMessage::Key::F1;
        case Qt::Key_F2: return InputMessage::Key::F2;
        default: return InputMessage::Key::Other;
    }
}

ScreenPoint PointOf(const QPointF& p) { return {qRound(p.x()), qRound(p.y())}; }

}  // namespace

QtMainWindow::QtMainWindow(LaunchRequest request, std::string exePath, FileStore store,
                           std::unique_ptr<ConfigPanel> configPanel)
    : QWidget(nullptr) {
    setWindowTitle(QStringLiteral("Screen Saver"));
    setMouseTracking(true);
    resize(kDesignedSize);
    image32_ = new PlainArea(this);
    image32_->setMouseTracking(true);
    prImage_ = new PreviewPicture(this);
    prImage_->hide();
    if (configPanel) {
        cfgBox_ = configPanel.release();
        cfgBox_->setParent(this);
        cfgBox_->hide();
        connect(cfgBox_, &ConfigPanel::closeRequested, this, &QWidget::close);
    }
    qApp->installEventFilter(this);
    logic_ = std::make_unique<TSSWindow>(*this, std::move(request), std::move(exePath), std::move(store));
}

QtMainWindow::~QtMainWindow() {
    qApp->removeEventFilter(this);
    logic_.reset();
}

void QtMainWindow::SetDisplayWidget(QWidget* display) {
    delete image32_;
    image32_ = display;
    image32_->setParent(this);
    image32_->setMouseTracking(true);
    image32_->lower();
    image32_->setVisible(!dialogMode_ && prImage_->isHidden());
    LayoutChildren();
}

void QtMainWindow::Start() {
    logic_->FormCreate();
    if (terminationRequested_) return;
    ShowOnScreen();
    logic_->FormShow();
}

void QtMainWindow::ShowOnScreen() {
    if (shownOnScreen_) return;
    shownOnScreen_ = true;
    if (standIn_) {
        standIn_->Show();
        TraceStart("window shown");
        return;
    }
    // Print Screen copies nothing while the show runs.
    if (logic_->SaverActive && !logic_->PreviewMode) printKeyGrab_ = std::make_unique<PrintKeyGrab>();
    // No taskbar entry for the saver, the presentation or the dialog.
    if (!logic_->ScreenSaver().Embedded() && !logic_->PreviewMode) SkipTaskbar(*this);
    show();
    TraceStart("window shown");
    // A window manager gives keyboard focus to the window it activates: ask for it, so keys reach
    // the show (and the dialog) at once.
    if (!logic_->ScreenSaver().Embedded()) {
        raise();
        activateWindow();
    }
}

void QtMainWindow::MakeFullScreen(bool maximize, bool borderless, bool onTop) {
    Qt::WindowFlags flags = Qt::Window;
    if (borderless) flags |= Qt::FramelessWindowHint;
    if (onTop) flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    // Without a window manager a full-screen request leaves the default size: give the geometry,
    // and ask for the full-screen state so that a window manager does not shrink the window.
    if (maximize) {
        setGeometry(QGuiApplication::primaryScreen()->geometry());
        setWindowState(windowState() | Qt::WindowFullScreen);
    }
}

bool QtMainWindow::EmbedInto(uint64_t windowId) {
    if (!EmbedWidgetInto(*this, windowId)) return false;
    WatchForeignParent(windowId);
    return true;
}

void QtMainWindow::WatchForeignParent(uint64_t windowId) {
    // The host may resize its window, or destroy it when it no longer wants the saver.
    parentWatch_ = new QTimer(this);
    connect(parentWatch_, &QTimer::timeout, this, [this, windowId] {
        std::optional<QSize> size = ForeignWindowSize(windowId);
        if (!size) {
            parentWatch_->stop();
            close();
        } else if (*size != this->size()) {
            setGeometry(0, 0, size->width(), size->height());
        }
    });
    parentWatch_->start(500);
}

void QtMainWindow::SizeToScreen() { resize(QGuiApplication::primaryScreen()->size()); }

void QtMainWindow::ShowCursorCounted(bool show) {
    cursorCount_ += show ? 1 : -1;
    if (cursorCount_ >= 0) unsetCursor();
    else setCursor(Qt::BlankCursor);
    if (standIn_) standIn_->SetCursorVisible(cursorCount_ >= 0);
}

void QtMainWindow::ShowConfigPanel() {
    dialogMode_ = true;
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    image32_->hide();
    prImage_->hide();
    if (!cfgBox_) return;
    cfgBox_->move(0, 0);
    cfgBox_->show();
    cfgBox_->raise();
    FitAndCentreDialog();
}

void QtMainWindow::FitAndCentreDialog() {
    setFixedSize(cfgBox_->size());
    move(QGuiApplication::primaryScreen()->availableGeometry().center() - rect().center());
}

void QtMainWindow::ShowInfoMessage(const std::string& text) {
    QMessageBox::information(nullptr, windowTitle(), FromPackageText(text));
}

void QtMainWindow::RequestTermination() {
    terminationRequested_ = true;
    // Takes effect once the message loop runs, as a termination requested during start-up should.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void QtMainWindow::SetTitle(const std::string& title) { setWindowTitle(FromPackageText(title)); }

void QtMainWindow::ShowErrorMessage(const std::string& caption, const std::string& text) {
    QString body = FromPackageText(text);
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::Critical, FromPackageText(caption), body, QMessageBox::Ok);
    box.exec();
}

void QtMainWindow::ShowMessageInWindow(const std::string& text) {
    auto* label = new QLabel(this);
    label->setTextFormat(Qt::PlainText);
    label->setText(FromPackageText(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setAutoFillBackground(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    delete message_;
    message_ = label;
    LayoutChildren();
    message_->show();
    message_->raise();
}

void QtMainWindow::SetBlack() {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
}

void QtMainWindow::ShowPreviewPicture(const std::string& path) {
    if (!static_cast<PreviewPicture*>(prImage_)->Load(QString::fromStdString(path))) return;
    prImage_->show();
    prImage_->raise();
    image32_->hide();
}

void QtMainWindow::RenameFormControls(const std::optional<CaptionTable>& table) {
    if (cfgBox_) cfgBox_->RenameFormControls(table);
}

void QtMainWindow::FillDialog(const CfgBoxState& state, const PackageHeader& header) {
    if (!cfgBox_) return;
    cfgBox_->Fill(state, header, static_cast<int>(QGuiApplication::screens().size()));
    if (dialogMode_) FitAndCentreDialog();
}

CfgBoxState QtMainWindow::DialogState() const { return cfgBox_ ? cfgBox_->State() : CfgBoxState{}; }

void QtMainWindow::LoadBannerImage(const std::string& path) {
    if (cfgBox_) cfgBox_->LoadBannerImage(path);
}

void QtMainWindow::SetDialogStrings(const PackageStrings& strings) {
    if (cfgBox_) cfgBox_->SetPackageStrings(strings);
}

void QtMainWindow::HideWindow() {
    if (standIn_) standIn_->Hide();
    hide();
}

void QtMainWindow::ForwardInputFrom(QWidget* window) {
    window->setMouseTracking(true);
    for (QWidget* child : window->findChildren<QWidget*>()) child->setMouseTracking(true);
    inputWindows_.emplace_back(window);
}

bool QtMainWindow::IsForwardedWindow(const QObject* watched) const {
    for (const QPointer<QWidget>& w : inputWindows_)
        if (w && watched == w->windowHandle()) return true;
    return false;
}

bool QtMainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Every input reaches the top-level QWindow before any widget, once: the application-wide
    // message handler of the show sees it there.
    if (dialogMode_) return false;
    // Activation changes: Qt tells the widget (not its QWindow) that the window lost activation,
    // and the application object that the whole program did (another program's window came up).
    // Activation passing to another window of the show (the second monitor's) is no change.
    if ((watched == this && event->type() == QEvent::WindowDeactivate && !QApplication::activeWindow()) ||
        (watched == qApp && event->type() == QEvent::ApplicationDeactivate)) {
        InputMessage m;
        m.kind = InputMessage::Kind::Activate;
        m.pos = PointOf(QCursor::pos());
        logic_->OnInput(m);
        return false;
    }
    const bool own = watched == windowHandle();
    if (!own && !IsForwardedWindow(watched)) return false;
    InputMessage m;
    switch (event->type()) {
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            m.kind = InputMessage::Kind::MouseMove;
            m.pos = PointOf(e->globalPosition());
            break;
        }
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            m.pos = PointOf(e->globalPosition());
            if (e->button() == Qt::LeftButton) m.kind = InputMessage::Kind::LeftButtonDown;
            else if (e->button() == Qt::RightButton) m.kind = InputMessage::Kind::RightButtonDown;
            else if (e->button() == Qt::MiddleButton) m.kind = InputMessage::Kind::MiddleButtonDown;
            break;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* e = static_cast<QKeyEvent*>(event);
            bool press = event->type() == QEvent::KeyPress;
            bool alt = e->modifiers() & Qt::AltModifier;
            m.kind = press ? (alt ? InputMessage::Kind::SysKeyDown : InputMessage::Kind::KeyDown)
                           : (alt ? InputMessage::Kind::SysKeyUp : InputMessage::Kind::KeyUp);
            m.key = KeyOf(e->key());
            m.pos = PointOf(QCursor::pos());
            break;
        }
        default:
            return false;
    }
    logic_->OnInput(m);
    return false;
}

void QtMainWindow::closeEvent(QCloseEvent* event) {
    if (parentWatch_) parentWatch_->stop();
    printKeyGrab_.reset();
    logic_->FormClose();
    event->accept();
    // The program ends when the main window has closed (an embedded window is no top level for Qt).
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void QtMainWindow::resizeEvent(QResizeEvent*) {
    LayoutChildren();
    if (logic_) logic_->ClientResized();
}

void QtMainWindow::LayoutChildren() {
    image32_->setGeometry(rect());
    prImage_->setGeometry(rect());
    if (message_) message_->setGeometry(rect());
}

}  // namespace qs
