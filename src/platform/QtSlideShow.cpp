#include "platform/QtSlideShow.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

#include "display/PictureReader.h"
#include "host/RunLoopShow.h"
#include "host/TSSWindow.h"
#include "host/OverlaySurface.h"
#include "platform/DrawnPresPanel.h"
#include "platform/QtDesktopWallpaper.h"
#include "platform/MpvMediaPlayer.h"
#include "platform/QtFlash.h"
#include "platform/QtMainWindow.h"
#include "platform/QtMediaPanel.h"
#include "platform/QtPictureDecoder.h"
#include "platform/QtPictureScreenGrabber.h"
#include "platform/QtSurface.h"
#include "platform/QtTextRenderer.h"
#include "platform/QtTimer.h"
#include "platform/QtUiDispatcher.h"
#include "platform/WebLinks.h"
#include "trans/Transition.h"

namespace qs {

namespace {

// A player on the desktop's audio output; null (a silent show) when mpv cannot start.
std::unique_ptr<MediaPlayer> MakePlayer() {
    try {
        return std::make_unique<MpvMediaPlayer>();
    } catch (const MediaError& e) {
        std::fprintf(stderr, "quillsaver: %s\n", e.what());
        return nullptr;
    }
}

bool OnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

// A window over one screen never takes the focus, so keys keep going to the main window wherever
// the pointer is.
constexpr Qt::WindowFlags kScreenFormFlags =
    Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;

// The main window's own surface and, with two monitors, a borderless window over the second. On
// Wayland every other output of a full-screen show gets a borderless window showing the main
// screen scaled (there no screen saver blanks them), outputs that come later too.
class WindowScreens : public ShowScreens {
public:
    WindowScreens(QtMainWindow& window, QtSurface* surface) : window_(window), surface_(surface) {}

    Surface* Main() override { return surface_; }
    std::pair<int, int> ClientSize() override {
        const QSize size = window_.size();
        if (surface_->Width() != size.width() || surface_->Height() != size.height())
            surface_->Resize(size.width(), size.height());
        return {size.width(), size.height()};
    }
    int ScreenWidth() override {
        const QScreen* screen = window_.screen();
        return screen ? screen->geometry().width() : window_.width();
    }
    void Show() override {
        window_.ShowOnScreen();
        if (OnWayland() && window_.isFullScreen()) CoverOtherScreens();
    }
    ScreenPoint CursorPos() override {
        const QPoint pos = QCursor::pos();
        return ScreenPoint{pos.x(), pos.y()};
    }
    // SecondMonitorForm: a borderless window over the second monitor, filled by its surface.
    Surface* CreateSecondMonitor() override {
        const QList<QScreen*> screens = QGuiApplication::screens();
        if (screens.size() < 2) return nullptr;
        secondScreen_ = screens[1];
        secondForm_ = std::make_unique<QWidget>(nullptr, kScreenFormFlags);
        PrepareScreenForm(*secondForm_, secondScreen_);
        const QRect area = secondScreen_->geometry();
        auto image = std::make_unique<QtSurface>(secondForm_.get());
        QtSurface* surface = image.release();  // a child of the form from here
        surface->setGeometry(0, 0, area.width(), area.height());
        surface->Resize(area.width(), area.height());
        ShowScreenForm(*secondForm_, secondScreen_);
        return surface;
    }

private:
    // A form made with kScreenFormFlags, over screen with no cursor.
    static void PrepareScreenForm(QWidget& form, QScreen* screen) {
        form.setAttribute(Qt::WA_ShowWithoutActivating);
        form.setCursor(Qt::BlankCursor);
        form.setGeometry(screen->geometry());
    }

    // Shows a form made by PrepareScreenForm (with its content) over screen; its input goes to the
    // main window. A Wayland client cannot place its windows: there the compositor is asked for
    // the window full-screen on the screen's output instead (as showFullScreen does, without its
    // request for activation, which the window refuses with a warning).
    void ShowScreenForm(QWidget& form, QScreen* screen) {
        if (OnWayland()) {
            form.setScreen(screen);
            form.setWindowState(form.windowState() | Qt::WindowFullScreen);
        }
        form.show();
        window_.ForwardInputFrom(&form);
    }

    void CoverOtherScreens() {
        if (screensWatch_) return;
        screensWatch_ = std::make_unique<QObject>();
        CoverScreens();
        QObject::connect(qGuiApp, &QGuiApplication::screenAdded, screensWatch_.get(), [this] { CoverScreens(); });
        QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, screensWatch_.get(),
                         [this](QScreen* s) { ScreenRemoved(s); });
        // The main window moves when its output goes: where it lands needs no mirror any more.
        if (QWindow* handle = window_.windowHandle())
            QObject::connect(handle, &QWindow::screenChanged, screensWatch_.get(), [this] { CoverScreens(); });
    }

    // A window over an output that went would be moved by the compositor to one that stays (sway:
    // onto a workspace of its own there): it goes with its output.
    void ScreenRemoved(QScreen* screen) {
        mirrors_.erase(screen);
        if (screen == secondScreen_) HideSecondForm();
    }

    // Every output but the main window's and the second monitor's shows a mirror of the main screen.
    void CoverScreens() {
        QScreen* main = window_.screen();
        // The main window came onto the second monitor's output (its own went): the first output
        // is the main screen's.
        if (main == secondScreen_) HideSecondForm();
        const QList<QScreen*> screens = QGuiApplication::screens();
        std::erase_if(mirrors_, [&](const auto& m) { return m.first == main || !screens.contains(m.first); });
        for (QScreen* screen : screens) Mirror(screen);
    }

    // Hidden rather than destroyed: the show keeps drawing into its surface.
    void HideSecondForm() {
        secondScreen_ = nullptr;
        if (secondForm_) secondForm_->hide();
    }

    // A window showing the main screen on screen, unless the show has one there already.
    void Mirror(QScreen* screen) {
        if (screen == window_.screen() || screen == secondScreen_ || mirrors_.contains(screen)) return;
        auto mirror = std::make_unique<QtSurfaceMirror>(*surface_, nullptr, kScreenFormFlags);
        PrepareScreenForm(*mirror, screen);
        ShowScreenForm(*mirror, screen);
        mirrors_.emplace(screen, std::move(mirror));
    }

    QtMainWindow& window_;
    QtSurface* surface_;
    QScreen* secondScreen_ = nullptr;
    std::unique_ptr<QWidget> secondForm_;
    std::map<QScreen*, std::unique_ptr<QtSurfaceMirror>> mirrors_;  // the other outputs', by screen
    std::unique_ptr<QObject> screensWatch_;  // last: its connections end before the mirrors go
};

// Owns the Qt parts of the show; the run loop's show inside works on them.
class QtSlideShow : public SlideShow {
public:
    // standIn: the screens stand in for the window, which never shows (no widget can be over them).
    QtSlideShow(QtMainWindow& window, std::unique_ptr<ShowScreens> screens, ShowCompanions companions, bool standIn)
        : window_(window),
          screens_(std::move(screens)),
          companions_(std::move(companions)),
          overlay_(standIn ? std::make_unique<OverlaySurface>(*screens_->Main()) : nullptr),
          reader_(&qtDecoder_),
          sndPlay_(MakePlayer()),
          enterSndPlay_(MakePlayer()),
          videoPlayer_(MakeVideoPlayer()),
          panel_(window),
          show_(window.Logic(), Platform(window)) {}

    ~QtSlideShow() override {
        // A worker that still runs must not reach a dispatcher or surface that is gone: stop its
        // copies, let it end, then let the dispatcher go.
        TransitionAbort = true;
        TransitionNoFinalCopy = true;
        dispatcher_.Close();
        // A worker inside a blocking call needs the event loop to see the closed state.
        WaitTransitionEnd(dispatcher_, std::chrono::seconds(5));
    }

    void ReadShowData(Package& package, UserSettings& settings) override { show_.ReadShowData(package, settings); }
    void Start() override { show_.Start(); }
    void FormShow() override { show_.FormShow(); }
    void OnInput(const InputMessage& message) override { show_.OnInput(message); }
    void ClientResized() override { show_.ClientResized(); }
    void FormCloseBegin() override { show_.FormCloseBegin(); }
    void FormCloseEnd() override { show_.FormCloseEnd(); }

private:
    ShowPlatform Platform(QtMainWindow& window) {
        ShowPlatform p;
        // Over stand-in screens the presentation panel is drawn into the main screen's own frame.
        p.Screen = overlay_ ? static_cast<Surface*>(overlay_.get()) : screens_->Main();
        p.Dispatcher = &dispatcher_;
        p.MainTimer = &timer_;
        p.GifTimer = &gifTimer_;
        p.VideoPlayer = videoPlayer_.get();
        p.Panel = &panel_;
        p.FlashTimer = &flashTimer_;
        p.MakeFlashPlayer = MakeFlashPlayerFactory(window);
        p.PrepareFlashPlayer = PrepareFlashPlayer;
        p.Reader = &reader_;
        p.Text = &text_;
        p.Grabber = &grabber_;
        p.ClientSize = [this] { return screens_->ClientSize(); };
        p.ScreenWidth = [this] { return screens_->ScreenWidth(); };
        p.ShowWindow = [this] { screens_->Show(); };
        p.CloseWindow = [&window] { window.close(); };
        p.RequestTermination = [&window] { window.RequestTermination(); };
        p.CursorPos = [this] { return screens_->CursorPos(); };
        p.OpenUrl = [](const std::string& address) { OpenWebAddress(address); };
        p.CreateSecondMonitor = [this]() -> Surface* { return screens_->CreateSecondMonitor(); };
        if (companions_.MakePresPanel) {
            p.PresPanel = companions_.MakePresPanel(&window, [this](PresAction a) { show_.ExecutePresAction(a); });
            if (auto* widget = dynamic_cast<QWidget*>(p.PresPanel); widget && overlay_) {
                drawnPanel_ = std::make_unique<DrawnPresPanel>(
                    *p.PresPanel, *widget, *overlay_, [this](ScreenPoint at) { return screens_->MainScreenPoint(at); });
                p.PresPanel = drawnPanel_.get();
            }
            p.PresHideTimer = &presHideTimer_;
        }
        p.Wallpaper = &wallpaper_;
        p.ShowExitBanner = companions_.ShowExitBanner;
        p.SndPlay = sndPlay_.get();
        p.EnterSndPlay = enterSndPlay_.get();
        return p;
    }

    // MPlay; without libmpv at hand video items fail and the show goes on.
    static std::unique_ptr<MpvMediaPlayer> MakeVideoPlayer() {
        try {
            return std::make_unique<MpvMediaPlayer>();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quillsaver: no video player: %s\n", e.what());
            return nullptr;
        }
    }

    QtMainWindow& window_;
    std::unique_ptr<ShowScreens> screens_;
    ShowCompanions companions_;
    std::unique_ptr<OverlaySurface> overlay_;     // over stand-in screens only
    std::unique_ptr<DrawnPresPanel> drawnPanel_;  // likewise, for a presentation
    QtTimer timer_;
    QtTimer gifTimer_;
    QtTimer flashTimer_;  // FlashTimer
    QtTimer presHideTimer_;
    QtDesktopWallpaper wallpaper_;
    QtUiDispatcher dispatcher_;
    QtPictureDecoder qtDecoder_;
    PictureReader reader_;
    QtTextRenderer text_;
    QtPictureScreenGrabber grabber_;
    std::unique_ptr<MediaPlayer> sndPlay_;
    std::unique_ptr<MediaPlayer> enterSndPlay_;
    std::unique_ptr<MpvMediaPlayer> videoPlayer_;
    QtMediaPanel panel_;  // PanelDisplay
    RunLoopSlideShow show_;  // last: it lets go of the players and the panel before they go
};

}  // namespace

void InstallSlideShow(QtMainWindow& window, ShowCompanions companions, std::unique_ptr<ShowScreens> screens) {
    const bool standIn = screens != nullptr;
    if (!screens) {
        auto owned = std::make_unique<QtSurface>();
        QtSurface* surface = owned.get();
        window.SetDisplayWidget(owned.release());  // the window owns its display widget from here
        screens = std::make_unique<WindowScreens>(window, surface);
    }
    window.Logic().SetSlideShow(
        std::make_unique<QtSlideShow>(window, std::move(screens), std::move(companions), standIn));
}

}  // namespace qs
