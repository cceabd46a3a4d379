// The real player under Xvfb in its launch modes: the running saver covers the screen, the preview
// and xscreensaver's window are drawn into and nothing else, SIGTERM, SIGINT and SIGHUP close in
// order, and the settings dialog shows its tabs and stores on close.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <fstream>

#include "Player.h"
#include "Pump.h"
#include "RunProcess.h"
#include "TempLeftovers.h"
#include "TestFiles.h"
#include "package/PackageBuilder.h"
#include "package/Store.h"
#include "package/TempFiles.h"

namespace fs = std::filesystem;

namespace qs {
namespace {

constexpr QRgb kDesktop = 0xFF00FFFF;  // cyan: the test's stand-in for the desktop
constexpr QRgb kHost = 0xFFFF00FF;     // magenta: the window the player is asked to draw into
const std::string kOutput = QS_TEST_OUTPUT_DIR;

// A plain window of one colour that the test maps as desktop or host window.
class ColorWindow : public QRasterWindow {
public:
    ColorWindow(QRgb color, QRect geometry) : color_(color) {
        setFlags(Qt::Window | Qt::FramelessWindowHint);
        setGeometry(geometry);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), QColor::fromRgb(color_)); }

private:
    QRgb color_;
};

using test::Player;

// Waits up to timeoutMs for the player's end while the test's own windows go on answering; its
// exit status, or -1 when it is still running.
int WaitForExit(Player& player, int timeoutMs) {
    test::PumpUntil([&] { return !player.Running(); }, timeoutMs);
    return player.ExitStatus();
}

QImage GrabScreen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32); }

// Polls the screen until pred holds or timeoutMs pass; returns the last screenshot.
QImage WaitForScreen(const std::function<bool(const QImage&)>& pred, int timeoutMs, bool* met) {
    QImage shot;
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
        QCoreApplication::processEvents();
        shot = GrabScreen();
        if (pred(shot)) {
            *met = true;
            return shot;
        }
        QThread::msleep(50);
    }
    *met = false;
    return shot;
}

// Counts pixels of color inside (or outside) rect, sampling every step pixels.
int CountColor(const QImage& img, QRgb color, QRect rect, bool inside, int step = 4) {
    int n = 0;
    for (int y = 0; y < img.height(); y += step)
        for (int x = 0; x < img.width(); x += step)
            if (rect.contains(x, y) == inside && (img.pixel(x, y) | 0xFF000000) == color) ++n;
    return n;
}
int CountNotColor(const QImage& img, QRgb color, QRect rect, bool inside, int step = 4) {
    int n = 0;
    for (int y = 0; y < img.height(); y += step)
        for (int x = 0; x < img.width(); x += step)
            if (rect.contains(x, y) == inside && (img.pixel(x, y) | 0xFF000000) != color) ++n;
    return n;
}

void Save(const QImage& img, const std::string& name) {
    fs::create_directories(kOutput);
    img.save(QString::fromStdString(kOutput + "/" + name));
}

std::string Tool(const std::vector<std::string>& args) { return test::RunProcess(args).out; }

// Top-level windows of the root that are mapped and viewable.
int ViewableTopLevels() {
    std::string tree = Tool({"xwininfo", "-root", "-children"});
    std::regex idRe("^\\s+(0x[0-9a-f]+) ");
    int n = 0;
    std::istringstream lines(tree);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, idRe)) continue;
        if (Tool({"xwininfo", "-id", m[1]}).find("IsViewable") != std::string::npos) ++n;
    }
    return n;
}

class HostModes : public ::testing::Test {
protected:
    void SetUp() override {
        config_ = dir_.File("config");
        builder_.Strings.Title = "Autumn Walk";
        builder_.Header.DisplaySeconds = 30;
        builder_.Header.EffectSpeed = 4;
        builder_.Header.ExitMouseMove = 1;
        builder_.Header.ExitKeyboard = 1;
        builder_.Header.AllowOwnPlaylist = 1;
        builder_.Header.AllowPresentation = 1;
        screen_ = QGuiApplication::primaryScreen()->geometry();
    }
    std::string WriteShow() {
        std::string path = dir_.File("walk");
        builder_.WriteShow(path, std::string(QS_BIN_DIR) + "/quillsaver");
        return path;
    }
    std::vector<std::string> Env(std::vector<std::string> more = {}) {
        more.push_back("XDG_CONFIG_HOME=" + config_);
        return more;
    }
    // Maps a window and waits until the screen shows it.
    std::unique_ptr<ColorWindow> MapWindow(QRgb color, QRect geometry) {
        auto w = std::make_unique<ColorWindow>(color, geometry);
        w->show();
        bool met = false;
        WaitForScreen([&](const QImage& s) { return (s.pixel(geometry.center()) | 0xFF000000) == color; }, 5000, &met);
        EXPECT_TRUE(met) << "the test's own window did not appear";
        return w;
    }

    test::TempDir dir_;
    std::string config_;
    PackageBuilder builder_;
    QRect screen_;
};

TEST_F(HostModes, RunningSaverCoversTheWholeScreen) {
    auto desktop = MapWindow(kDesktop, screen_);
    Player player({WriteShow(), "/s"}, Env());
    bool met = false;
    QImage shot = WaitForScreen([&](const QImage& s) { return CountColor(s, kDesktop, screen_, true, 2) == 0; }, 15000, &met);
    Save(shot, "host_saver_covers_screen.png");
    EXPECT_TRUE(met) << "desktop pixels still visible: " << CountColor(shot, kDesktop, screen_, true, 2);
    EXPECT_TRUE(player.Running());
    player.Signal(SIGTERM);
    EXPECT_EQ(WaitForExit(player, 10000), 0);
}

TEST_F(HostModes, PreviewDrawsThePackagedPictureInsideTheHostWindowOnly) {
    // Left half red, right half blue: stretched over the host window the halves stay halves.
    builder_.SetSection(Section::PreviewPicture,
                        test::MakeBmp(4, 2, [](int x, int) { return x < 2 ? 0xFF0000u : 0x0000FFu; }));
    auto desktop = MapWindow(kDesktop, screen_);
    const QRect hostRect(100, 80, 320, 240);
    auto host = MapWindow(kHost, hostRect);
    const std::string id = std::to_string(host->winId());
    Player player({WriteShow(), "/p", id}, Env());
    bool met = false;
    const QPoint leftPoint(hostRect.left() + 40, hostRect.center().y());
    const QPoint rightPoint(hostRect.right() - 40, hostRect.center().y());
    QImage shot = WaitForScreen(
        [&](const QImage& s) {
            return (s.pixel(leftPoint) | 0xFF000000) == 0xFFFF0000u && (s.pixel(rightPoint) | 0xFF000000) == 0xFF0000FFu;
        },
        15000, &met);
    Save(shot, "host_preview_in_host_window.png");
    ASSERT_TRUE(met) << "the preview picture did not appear inside the host window";
    QRect left(hostRect.left(), hostRect.top(), hostRect.width() / 2 - 8, hostRect.height());
    QRect right(hostRect.center().x() + 8, hostRect.top(), hostRect.width() / 2 - 8, hostRect.height());
    EXPECT_EQ(CountNotColor(shot, 0xFFFF0000u, left, true), 0);
    EXPECT_EQ(CountNotColor(shot, 0xFF0000FFu, right, true), 0);
    EXPECT_EQ(CountNotColor(shot, kDesktop, hostRect, false), 0) << "the preview drew outside its host window";
    player.Signal(SIGTERM);
    EXPECT_EQ(WaitForExit(player, 10000), 0);
}

TEST_F(HostModes, PreviewWithoutPictureIsBlack) {
    auto desktop = MapWindow(kDesktop, screen_);
    const QRect hostRect(300, 200, 200, 150);
    auto host = MapWindow(kHost, hostRect);
    Player player({WriteShow(), "/p", std::to_string(host->winId())}, Env());
    bool met = false;
    QImage shot = WaitForScreen([&](const QImage& s) { return CountNotColor(s, 0xFF000000u, hostRect, true) == 0; },
                                15000, &met);
    EXPECT_TRUE(met);
    EXPECT_EQ(CountNotColor(shot, kDesktop, hostRect, false), 0);
    player.Signal(SIGTERM);
    EXPECT_EQ(WaitForExit(player, 10000), 0);
}

TEST_F(HostModes, PreviewEndsWhenItsHostWindowIsDestroyed) {
    auto desktop = MapWindow(kDesktop, screen_);
    const QRect hostRect(300, 200, 200, 150);
    auto host = MapWindow(kHost, hostRect);
    Player player({WriteShow(), "/p", std::to_string(host->winId())}, Env());
    bool met = false;
    WaitForScreen([&](const QImage& s) { return CountColor(s, kHost, hostRect, true) == 0; }, 15000, &met);
    ASSERT_TRUE(met);
    host->destroy();
    EXPECT_EQ(WaitForExit(player, 10000), 0);
}

TEST_F(HostModes, XScreenSaverWindowIsDrawnIntoAndNoOwnWindowIsMapped) {
    auto desktop = MapWindow(kDesktop, screen_);
    const QRect xsRect(200, 150, 400, 300);
    auto xsWindow = MapWindow(kHost, xsRect);
    const int before = ViewableTopLevels();
    char id[32];
    std::snprintf(id, sizeof id, "0x%llx", static_cast<unsigned long long>(xsWindow->winId()));
    Player player({WriteShow(), "--root"}, Env({std::string("XSCREENSAVER_WINDOW=") + id}));
    bool met = false;
    QImage shot = WaitForScreen([&](const QImage& s) { return CountColor(s, kHost, xsRect, true, 2) == 0; }, 15000, &met);
    Save(shot, "host_xscreensaver_window.png");
    EXPECT_TRUE(met) << "the saver did not draw into XSCREENSAVER_WINDOW";
    EXPECT_EQ(CountNotColor(shot, kDesktop, xsRect, false), 0) << "something was drawn outside xscreensaver's window";
    EXPECT_EQ(ViewableTopLevels(), before) << "the saver mapped a top-level window of its own";
    player.Signal(SIGTERM);
    EXPECT_EQ(WaitForExit(player, 10000), 0);
}

// In xscreensaver's small settings preview the logo and the caption shrink with the window (320
// of the screen's 1024 pixels) instead of covering it.
TEST_F(HostModes, SmallHostWindowScalesLogoAndCaption) {
    constexpr QRgb kLogo = 0xFF00FF00, kBox = 0xFF000000, kPicture = 0xFF0000FF;
    builder_.SetSection(Section::Logo, test::SolidBmp(200, 100, 0x00FF00), ".bmp");
    builder_.Header.LogoPosition = 0;
    builder_.Header.LogoTransparentColor = kNoColor;
    ItemEntry item;
    item.Extension = ".bmp";
    item.ItemSizeMode = 1;  // the picture covers the window
    item.CaptionText = "Hello preview";
    item.CaptionColor = 0x00FFFFFF;
    item.CaptionBoxColor = 0;
    item.CaptionSize = 24;
    item.CaptionPosition = 4;
    builder_.AddImage(item, test::SolidBmp(64, 48, 0x0000FF));
    auto desktop = MapWindow(kDesktop, screen_);
    const QRect xsRect(200, 150, 320, 200);
    auto xsWindow = MapWindow(kHost, xsRect);
    char id[32];
    std::snprintf(id, sizeof id, "0x%llx", static_cast<unsigned long long>(xsWindow->winId()));
    Player player({WriteShow(), "--root"}, Env({std::string("XSCREENSAVER_WINDOW=") + id}));
    bool met = false;
    const QImage shot = WaitForScreen(
        [&](const QImage& s) { return CountColor(s, kPicture, xsRect, true, 1) > 0 && CountColor(s, kLogo, xsRect, true, 1) > 0; },
        15000, &met);
    Save(shot.copy(xsRect), "host_small_preview.png");
    ASSERT_TRUE(met) << "the show did not appear in the small window";
    // 200 x 100 at 320 / 1024 is 63 x 31 (about 1950 pixels; 20000 unscaled).
    const int logo = CountColor(shot, kLogo, xsRect, true, 1);
    EXPECT_GT(logo, 1500);
    EXPECT_LT(logo, 2400);
    EXPECT_EQ(shot.pixel(xsRect.topLeft() + QPoint(30, 15)) | 0xFF000000, kLogo);
    EXPECT_NE(shot.pixel(xsRect.topLeft() + QPoint(80, 15)) | 0xFF000000, kLogo) << "the logo is drawn at full size";
    // The caption's box: 24 points are 32 pixels on the screen, 10 here.
    const int box = CountColor(shot, kBox, xsRect, true, 1);
    EXPECT_GT(box, 100);
    EXPECT_LT(box, 3000) << "the caption is drawn at full size";
    EXPECT_EQ(shot.pixel(xsRect.center()) | 0xFF000000, kPicture);
    player.Signal(SIGTERM);
    EXPECT_EQ(WaitForExit(player, 10000), 0);
}

// Each closing signal ends the saver with status 0 and removes its temporary files (a stale data
// file is planted first) except those meant to stay.
TEST_F(HostModes, ClosingSignalsCloseInOrderAndRemoveTemporaryFiles) {
    for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signo));
        const auto temp = TempFolder();
        ASSERT_TRUE(temp) << temp.error();
        test::WriteFileBytes(*temp + std::string(TempFileBase(TempName::Data)), {1, 2, 3});
        // The test's window first: once the saver is up it covers everything.
        auto desktop = MapWindow(kDesktop, screen_);
        Player player({WriteShow(), "/s"}, Env());
        bool met = false;
        WaitForScreen([&](const QImage& s) { return CountColor(s, kDesktop, screen_, true, 8) == 0; }, 15000, &met);
        ASSERT_TRUE(met);
        const auto start = std::chrono::steady_clock::now();
        player.Signal(signo);
        const int status = WaitForExit(player, 10000);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        std::printf("%s to exit: %lld ms\n", ::strsignal(signo), static_cast<long long>(ms.count()));
        EXPECT_EQ(status, 0);
        EXPECT_THAT(test::LeftoverTempFiles(), ::testing::IsEmpty());
    }
}

TEST_F(HostModes, PasswordModeEndsAtOnceWithoutWindow) {
    const int before = ViewableTopLevels();
    Player player({WriteShow(), "/a", "12345"}, Env());
    EXPECT_EQ(WaitForExit(player, 10000), 0);
    EXPECT_EQ(ViewableTopLevels(), before);
}

TEST_F(HostModes, SettingsDialogTabsScreenshotsAndStoreOnEscape) {
    const std::string exe = WriteShow();
    FileStore(config_ + "/lumoquill").UpdateKey("\\Software\\Lumoquill\\Autumn Walk", [](StoreKey& k) {
        k.Set("Stretch", StoreValue::FromDword(3));
        k.Set("ExitMouseMove", StoreValue::FromDword(0));
        k.Set("ExitMouseButton", StoreValue::FromDword(0));
        k.Set("ExitKeyboard", StoreValue::FromDword(0));
        k.Set("ExitESC", StoreValue::FromDword(0));
    });
    Player player({exe, "/c"}, Env());
    std::string window = Tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Autumn Walk$"});
    window = window.substr(0, window.find('\n'));
    ASSERT_FALSE(window.empty());
    std::string geometry = Tool({"xdotool", "getwindowgeometry", window});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(geometry, m, std::regex("Position: (\\d+),(\\d+).*\\n.*Geometry: (\\d+)x(\\d+)")))
        << geometry;
    const QRect rect(std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]));
    // The designed size at least; it grows where the font needs more room.
    EXPECT_GE(rect.width(), 513);
    EXPECT_GE(rect.height(), 381 - 69 - 15);
    Tool({"xdotool", "windowfocus", "--sync", window});
    const char* tabs[] = {"General", "Position", "Effects", "Sound", "Behavior"};
    for (int i = 0; i < 5; ++i) {
        QThread::msleep(300);
        Save(GrabScreen().copy(rect), "host_dialog_" + std::to_string(i + 1) + "_" + tabs[i] + ".png");
        Tool({"xdotool", "key", "ctrl+Tab"});
    }
    Tool({"xdotool", "key", "Escape"});
    ASSERT_EQ(WaitForExit(player, 10000), 0);
    auto key = FileStore(config_ + "/lumoquill").ReadKey("\\Software\\Lumoquill\\Autumn Walk");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->Values().size(), 16u);
    EXPECT_EQ(key->Find("Stretch")->Dword, 3u);
    EXPECT_EQ(key->Find("ExitKeyboard")->Dword, 1u) << "at least one exit condition stays on";
    EXPECT_EQ(key->Find("Seconds")->Dword, 30u);
}

TEST_F(HostModes, DamagedPackageShowsTheMessageBox) {
    const std::string exe = WriteShow();
    {
        std::fstream f(exe, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(-10, std::ios::end);
        f.write("QUILLCRATX", 10);
    }
    Player player({exe, "/s"}, Env());
    std::string box = Tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Screen Saver$"});
    box = box.substr(0, box.find('\n'));
    ASSERT_FALSE(box.empty());
    QThread::msleep(300);
    Save(GrabScreen(), "host_read_failure_message.png");
    Tool({"xdotool", "windowfocus", "--sync", box});
    Tool({"xdotool", "key", "Return"});
    EXPECT_EQ(WaitForExit(player, 10000), 0);
}

}  // namespace
}  // namespace qs

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
