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
#include <xcb/xcb.h>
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

// Screenshot pixels get 0xFF000000 ORed in before they are compared, so colours used with the
// helpers below need full alpha; 0x0000FFFF would never match.
constexpr QRgb kDesktop = 0xFF00FFFF;  // cyan: the test's stand-in for the desktop
constexpr QRgb kHost = 0xFFFF00FF;     // magenta: the window the player is asked to draw into
const std::string kOutput = QS_TEST_OUTPUT_DIR;

// A plain window of one colour that the test maps as desktop or host window.
class ColorWindow : public QRasterWindow {
public:
    // Frameless, so a window manager adds no title bar or border and the painted area is exactly
    // the rectangle the tests measure.
    ColorWindow(QRgb color, QRect geometry) : color_(color) {
        setFlags(Qt::Window | Qt::FramelessWindowHint);
        setGeometry(geometry);
    }

protected:
    // Every paint event fills the whole window again, so its colour disappears from a screenshot
    // only where something else was drawn over it.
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

// Window id 0 stands for the whole screen. RGB32 gives every screenshot the same pixel layout,
// whatever depth the X server uses.
QImage GrabScreen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32); }

// Polls the screen until pred holds or timeoutMs pass; returns the last screenshot.
QImage WaitForScreen(const std::function<bool(const QImage&)>& pred, int timeoutMs, bool* met) {
    QImage shot;
    // Only the sleeps are counted: with 5000 there are up to 101 screenshots (0, 50, ... 5000),
    // and the time spent grabbing and testing them comes on top. Even a timeout of 0 takes one
    // screenshot.
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
        // The test's own windows live in this thread and are painted only when their events are
        // handled here; without this call they would stay blank during the wait.
        QCoreApplication::processEvents();
        shot = GrabScreen();
        if (pred(shot)) {
            *met = true;
            return shot;
        }
        QThread::msleep(50);
    }
    *met = false;
    // After a timeout the last screenshot still goes back, so the caller can save it and count
    // what was wrong in it.
    return shot;
}

// Counts pixels of color inside (or outside) rect, sampling every step pixels.
int CountColor(const QImage& img, QRgb color, QRect rect, bool inside, int step = 4) {
    int n = 0;
    // The grid starts at the image's corner, not at rect's. Step 4 looks at one pixel in 16 and
    // step 2 at one in four, so a 400 x 300 window at step 2 gives 30000 samples. Thin things such
    // as text need step 1.
    for (int y = 0; y < img.height(); y += step)
        for (int x = 0; x < img.width(); x += step)
            if (rect.contains(x, y) == inside && (img.pixel(x, y) | 0xFF000000) == color) ++n;
    return n;
}
// With inside false, a result of 0 means that every sampled pixel outside rect still has the given
// colour; the tests use this to show that nothing was drawn beyond the host window.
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

// Only standard output comes back. A tool that fails or finds nothing shows up as empty or
// unexpected text, so callers check the text and not a status.
std::string Tool(const std::vector<std::string>& args) { return test::RunProcess(args).out; }

// Top-level windows of the root that are mapped and viewable.
int ViewableTopLevels() {
    std::string tree = Tool({"xwininfo", "-root", "-children"});
    // Child lines begin with blanks followed directly by the hexadecimal id; the heading lines
    // have words there and are skipped.
    std::regex idRe("^\\s+(0x[0-9a-f]+) ");
    int n = 0;
    std::istringstream lines(tree);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, idRe)) continue;
        // Each child is asked for its map state in a separate run, since the tree listing does not
        // carry it. A window that vanished in between prints no such state and is not counted.
        if (Tool({"xwininfo", "-id", m[1]}).find("IsViewable") != std::string::npos) ++n;
    }
    return n;
}

class HostModes : public ::testing::Test {
protected:
    void SetUp() override {
        // Handed to the player as XDG_CONFIG_HOME, so a run neither reads nor changes the settings
        // of the user who starts the tests.
        config_ = dir_.File("config");
        // The title is also the window name that xdotool searches for and the last part of the
        // settings key, so those strings must change together with it.
        builder_.Strings.Title = "Autumn Walk";
        // The settings test expects this number back as the stored Seconds value.
        builder_.Header.DisplaySeconds = 30;
        builder_.Header.EffectSpeed = 4;
        builder_.Header.ExitMouseMove = 1;
        builder_.Header.ExitKeyboard = 1;
        builder_.Header.AllowOwnPlaylist = 1;
        builder_.Header.AllowPresentation = 1;
        // These coordinates are used directly as pixel positions in the screenshots, which holds
        // only while one logical pixel is one device pixel.
        screen_ = QGuiApplication::primaryScreen()->geometry();
    }
    // Puts the builder's present state into a file that is itself started as the program. Changes
    // to builder_ have to come before this call, and a test that changes them between runs must
    // call it again.
    std::string WriteShow() {
        std::string path = dir_.File("walk");
        builder_.WriteShow(path, std::string(QS_BIN_DIR) + "/quillsaver");
        return path;
    }
    // Adds the private settings folder to whatever variables the test passes, so every player
    // started with Env() is kept away from the real settings.
    std::vector<std::string> Env(std::vector<std::string> more = {}) {
        more.push_back("XDG_CONFIG_HOME=" + config_);
        return more;
    }
    // Maps a window and waits until the screen shows it.
    std::unique_ptr<ColorWindow> MapWindow(QRgb color, QRect geometry) {
        // The caller must keep the returned pointer for as long as the window is needed, even if
        // it never reads it, because destroying the object takes the window off the screen. Map
        // the desktop first and the host second, or the desktop covers the host.
        auto w = std::make_unique<ColorWindow>(color, geometry);
        w->show();
        bool met = false;
        WaitForScreen([&](const QImage& s) { return (s.pixel(geometry.center()) | 0xFF000000) == color; }, 5000, &met);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with
        // a result cannot do.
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
    // The saver starts after the cyan window is on screen, so cyan dropping to zero can only mean
    // that something now covers it.
    QImage shot = WaitForScreen([&](const QImage& s) { return CountColor(s, kDesktop, screen_, true, 2) == 0; }, 15000, &met);
    Save(shot, "host_saver_covers_screen.png");
    EXPECT_TRUE(met) << "desktop pixels still visible: " << CountColor(shot, kDesktop, screen_, true, 2);
    EXPECT_TRUE(player.Running());
    player.Signal(SIGTERM);
    // Status 0 shows that the player handled the signal and ended by itself.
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
    // Sample points well inside each half: the window spans x 100 to 419, so these lie at x 140
    // and 379, both at y 199.
    const QPoint leftPoint(hostRect.left() + 40, hostRect.center().y());
    const QPoint rightPoint(hostRect.right() - 40, hostRect.center().y());
    QImage shot = WaitForScreen(
        [&](const QImage& s) {
            return (s.pixel(leftPoint) | 0xFF000000) == 0xFFFF0000u && (s.pixel(rightPoint) | 0xFF000000) == 0xFF0000FFu;
        },
        15000, &met);
    Save(shot, "host_preview_in_host_window.png");
    ASSERT_TRUE(met) << "the preview picture did not appear inside the host window";
    // The halves leave out the middle, where scaling a 4 pixel picture to 320 may blend red into
    // blue. The left one covers x 100 to 251 and the right one x 267 to 418, so 15 columns between
    // them go unchecked.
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
    // The host window starts out magenta, which counts as not black, so this cannot hold before
    // the player has drawn.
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
    // Magenta must be gone first: only then is the player known to be using the window, and the
    // test covers losing it during the run rather than at the start.
    WaitForScreen([&](const QImage& s) { return CountColor(s, kHost, hostRect, true) == 0; }, 15000, &met);
    ASSERT_TRUE(met);
    // Removes the native window while the C++ object stays. No signal is sent, so the player has
    // to notice the loss itself.
    host->destroy();
    EXPECT_EQ(WaitForExit(player, 10000), 0);
}

TEST_F(HostModes, XScreenSaverWindowIsDrawnIntoAndNoOwnWindowIsMapped) {
    auto desktop = MapWindow(kDesktop, screen_);
    const QRect xsRect(200, 150, 400, 300);
    auto xsWindow = MapWindow(kHost, xsRect);
    // Counted after the test's own windows are mapped, so they are in both counts and only a
    // window added by the player makes a difference.
    const int before = ViewableTopLevels();
    char id[32];
    // The id is passed in hexadecimal here, while the preview tests pass it in decimal. At most 2
    // + 16 characters and the terminator are written, which fits into 32.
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
    // Logo, caption box and picture each have a colour of their own, so counting one colour
    // measures one part. The caption's text is white and is in none of the counts.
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
    // The limits leave room around 63 x 31 = 1953 for rounding and softened edges, yet stay far
    // below the full 20000.
    EXPECT_GT(logo, 1500);
    EXPECT_LT(logo, 2400);
    // The point 30,15 lies inside a 63 x 31 logo in the top left corner. The next one, 80,15, lies
    // to the right of it but would still be inside a 200 x 100 one.
    EXPECT_EQ(shot.pixel(xsRect.topLeft() + QPoint(30, 15)) | 0xFF000000, kLogo);
    EXPECT_NE(shot.pixel(xsRect.topLeft() + QPoint(80, 15)) | 0xFF000000, kLogo) << "the logo is drawn at full size";
    // The caption's box: 24 points are 32 pixels on the screen, 10 here.
    const int box = CountColor(shot, kBox, xsRect, true, 1);
    EXPECT_GT(box, 100);
    EXPECT_LT(box, 3000) << "the caption is drawn at full size";
    // The middle of the window must show the picture, so neither the logo nor the caption reaches
    // that far.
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
        // The two parts are joined without a separator, so one of them has to bring its own slash.
        test::WriteFileBytes(*temp + std::string(TempFileBase(TempName::Data)), {1, 2, 3});
        // The test's window first: once the saver is up it covers everything.
        auto desktop = MapWindow(kDesktop, screen_);
        Player player({WriteShow(), "/s"}, Env());
        bool met = false;
        // Step 8 looks at one pixel in 64, which keeps polling quick where only the saver's
        // presence matters.
        WaitForScreen([&](const QImage& s) { return CountColor(s, kDesktop, screen_, true, 8) == 0; }, 15000, &met);
        ASSERT_TRUE(met);
        // The measured time is only printed; the one limit that can fail the test is the 10
        // seconds given to WaitForExit.
        const auto start = std::chrono::steady_clock::now();
        player.Signal(signo);
        const int status = WaitForExit(player, 10000);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        std::printf("%s to exit: %lld ms\n", ::strsignal(signo), static_cast<long long>(ms.count()));
        EXPECT_EQ(status, 0);
        EXPECT_THAT(test::LeftoverTempFiles(), ::testing::IsEmpty());
    }
}

// A fake xdg-open first on PATH records what the player asked the desktop to open.
class OpenedAddresses {
public:
    explicit OpenedAddresses(const test::TempDir& dir) : bin_(dir.File("bin")), log_(dir.File("opened")) {
        fs::create_directories(bin_);
        const std::string script = bin_ + "/xdg-open";
        // The stream is a temporary and closes at the end of this statement. The script is
        // therefore complete before it can run, and Linux refuses to execute a file that is still
        // open for writing. Each call appends a line, so opening twice would show as two lines.
        std::ofstream(script) << "#!/bin/sh\necho \"$@\" >> '" << log_ << "'\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    // The fake folder goes first and wins for xdg-open, while the rest of the old PATH stays so
    // that other programs are still found.
    std::string PathVariable() const { return "PATH=" + bin_ + ":" + std::getenv("PATH"); }
    // What was opened, after waiting up to waitMs for a first address.
    std::string Read(int waitMs) const {
        // If nothing is opened the log never appears, the whole wait passes and the result is an
        // empty string, which is what the signal cases expect.
        test::PumpUntil([&] { return fs::exists(log_); }, waitMs);
        std::ifstream in(log_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string bin_, log_;
};

// xscreensaver's SIGTERM (cycling, the user's return), a logout's SIGHUP and SIGINT are no exit of
// the viewer: the exit link stays closed. A key (the keyboard condition on) does open it.
TEST_F(HostModes, ASignalsCloseOpensNoExitLinkWhileTheViewersExitDoes) {
    builder_.Strings.ExitLink = "https://example.org/after-the-show";
    const std::string exe = WriteShow();
    // 0 is not sent as a signal; it selects the round that presses a key.
    for (int signo : {SIGTERM, SIGHUP, SIGINT, 0}) {
        SCOPED_TRACE(signo ? ::strsignal(signo) : "key");
        // A new folder each round, so an address logged in one round cannot be taken for one of
        // the next.
        test::TempDir dir;
        const OpenedAddresses opened(dir);
        auto desktop = MapWindow(kDesktop, screen_);
        Player player({exe, "/s"}, Env({opened.PathVariable()}));
        bool met = false;
        // The saver must be up before the key is sent, or the key could go to another window.
        WaitForScreen([&](const QImage& s) { return CountColor(s, kDesktop, screen_, true, 8) == 0; }, 15000, &met);
        ASSERT_TRUE(met);
        if (signo) player.Signal(signo);
        else Tool({"xdotool", "key", "a"});
        EXPECT_EQ(WaitForExit(player, 10000), 0);
        // That nothing opens can only be shown by waiting, so each signal round spends the full
        // 1.5 seconds. The key round may take up to 5 but goes on as soon as the log exists. The
        // line break comes from the script's echo.
        EXPECT_EQ(opened.Read(signo ? 1500 : 5000), signo ? "" : "https://example.org/after-the-show\n");
    }
}

void DamagePackage(const std::string& exe) {
    // Opening for reading and writing keeps the contents; writing alone would empty the file. The
    // last ten bytes are then replaced in place, so the length stays the same, and the stream
    // closes on return, before the player is started.
    std::fstream f(exe, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(-10, std::ios::end);
    f.write("QUILLCRATX", 10);
}

// The message box of an unreadable package runs its own loop; SIGTERM still ends the program.
TEST_F(HostModes, TheReadFailureMessageBoxEndsOnSigterm) {
    const std::string exe = WriteShow();
    DamagePackage(exe);
    Player player({exe, "/s"}, Env());
    // The search with --sync blocks until a window matches. The timeout ends it after 15 seconds,
    // which leaves the output empty and fails the assertion below instead of hanging.
    std::string box = Tool({"timeout", "15", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^Screen Saver$"});
    ASSERT_FALSE(box.empty());
    player.Signal(SIGTERM);
    EXPECT_EQ(WaitForExit(player, 5000), 0) << "the message box kept the program alive";
}

// Under xscreensaver no window of our own appears: the message is drawn into the daemon's window.
TEST_F(HostModes, TheReadFailureUnderXScreenSaverIsDrawnIntoItsWindow) {
    const std::string exe = WriteShow();
    DamagePackage(exe);
    auto desktop = MapWindow(kDesktop, screen_);
    const QRect xsRect(200, 150, 400, 300);
    auto xsWindow = MapWindow(kHost, xsRect);
    const int before = ViewableTopLevels();
    char id[32];
    std::snprintf(id, sizeof id, "0x%llx", static_cast<unsigned long long>(xsWindow->winId()));
    Player player({exe, "--root"}, Env({std::string("XSCREENSAVER_WINDOW=") + id}));
    bool met = false;
    // Black with white text where the daemon's window was magenta.
    QImage shot = WaitForScreen(
        [&](const QImage& s) {
            // Both parts are needed: magenta gone shows that the window was painted, and more than
            // 20 white pixels show that there is text on it. Letter strokes are thin, hence step 1
            // for the white.
            return CountColor(s, kHost, xsRect, true, 2) == 0 && CountColor(s, 0xFFFFFFFF, xsRect, true, 1) > 20;
        },
        15000, &met);
    Save(shot, "host_xscreensaver_read_failure.png");
    EXPECT_TRUE(met) << "the message was not drawn into XSCREENSAVER_WINDOW";
    EXPECT_EQ(ViewableTopLevels(), before) << "a window of our own was mapped over the desktop";
    EXPECT_EQ(player.ExitStatus(), -1) << "the message stays until the daemon ends the saver";
    player.Signal(SIGTERM);
    EXPECT_EQ(WaitForExit(player, 5000), 0);
}

TEST_F(HostModes, APreviewForAWindowThatDoesNotExistEndsWithAMessage) {
    const int before = ViewableTopLevels();
    // timeout reports 124 when it has to stop the program, so status 0 also proves that the player
    // ended by itself.
    const test::ProcessResult r = test::RunProcess({"timeout", "10", WriteShow(), "/p", "0x7ffffff"}, Env());
    EXPECT_EQ(r.status, 0) << "still running after 10 s (124) or failed: " << r.err;
    EXPECT_THAT(r.err, ::testing::HasSubstr("does not exist"));
    EXPECT_EQ(ViewableTopLevels(), before);
}

TEST_F(HostModes, WithoutADisplayThePlayerSaysSoAndExitsWithOne) {
    const std::string exe = WriteShow();
    // One case without any display name and one naming a display where no server is expected, so
    // the test needs number 97 to be unused.
    for (const char* display : {"DISPLAY=", "DISPLAY=:97"}) {
        // An inherited QT_QPA_PLATFORM could select a Qt platform that needs no X server, and the
        // player would then start without a display.
        const test::ProcessResult r = test::RunProcess({"env", "-u", "QT_QPA_PLATFORM", exe, "/s"}, Env({display}));
        EXPECT_EQ(r.status, 1) << display << ": " << r.err;
        EXPECT_THAT(r.err, ::testing::HasSubstr("cannot open display")) << display;
    }
}

// Whether this test's own client may grab Print Screen on the root window now (X11 gives
// BadAccess while another client holds it); a grab that succeeds is released again.
bool PrintKeyIsFree() {
    // Works only on Qt's X11 platform. The connection belongs to Qt, so it is borrowed here and
    // not closed.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    // Asks for all keycodes at once. X11 keycodes run from 8 to 255, so the count is at most 248
    // and fits into the uint8_t.
    auto* map = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1)),
        nullptr);
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    xcb_keycode_t print = 0;
    // The table is flat, with keysyms_per_keycode entries for each key. With 7 per key and a first
    // keycode of 8, index 693 gives 8 + 693 / 7 = 107. The entries lie inside the reply, so it may
    // be freed only after this loop.
    for (int i = 0; i < xcb_get_keyboard_mapping_keysyms_length(map) && !print; ++i)
        if (syms[i] == 0xff61) print = static_cast<xcb_keycode_t>(setup->min_keycode + i / map->keysyms_per_keycode);
    std::free(map);
    EXPECT_NE(print, 0) << "the server's keymap has no Print key";
    // The checked form waits for the server's answer and returns the error here, rather than
    // leaving it in the event queue. Modifiers 0 asks for the key pressed alone.
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_grab_key_checked(c, 1, root, 0, print, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    const bool free = error == nullptr;
    std::free(error);
    // A grab left in place would make the player's own attempt fail, and the test would then be
    // measuring itself.
    if (free) xcb_ungrab_key(c, print, root, 0);
    // Sends the release at once; a request still in the buffer would leave the key taken while the
    // next player starts.
    xcb_flush(c);
    return free;
}

TEST_F(HostModes, PrintScreenIsHeldWhileTheSaverRunsAndReleasedAtExit) {
    // The starting point: if another program already held the key, the check during the run would
    // pass without the saver doing anything.
    ASSERT_TRUE(PrintKeyIsFree());
    auto desktop = MapWindow(kDesktop, screen_);
    Player player({WriteShow(), "/s"}, Env());
    bool met = false;
    WaitForScreen([&](const QImage& s) { return CountColor(s, kDesktop, screen_, true, 8) == 0; }, 15000, &met);
    ASSERT_TRUE(met);
    EXPECT_FALSE(PrintKeyIsFree()) << "a screenshot tool could still take Print Screen";
    player.Signal(SIGTERM);
    EXPECT_EQ(WaitForExit(player, 10000), 0);
    EXPECT_TRUE(PrintKeyIsFree());
}

// A real window manager (openbox) for the tests of activation and full-screen state; it ends with
// the test.
class WindowManager {
public:
    // The empty configuration keeps the user's own openbox settings out of the result.
    WindowManager() : wm_({"openbox", "--sm-disable", "--config-file", "/dev/null"}) {
        // Up once it names itself on the root window.
        for (int waited = 0; waited < 10000 && Tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") == std::string::npos;
             waited += 100)
            QThread::msleep(100);
    }
    ~WindowManager() {
        // Ends openbox and waits up to 5 seconds for it, so the tests that follow run without a
        // window manager again. Declared first in a test, it is destroyed last, after the player
        // and the windows.
        wm_.Signal(SIGTERM);
        wm_.WaitForExit(std::chrono::seconds(5));
    }
    bool Running() { return wm_.Running(); }

private:
    Player wm_;
};

std::string SaverWindow() {
    std::string id = Tool({"timeout", "15", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^Autumn Walk$"});
    // Several matches come one per line and the first is taken. With no line break the whole text
    // is kept, so an empty result stays empty and callers can test for it.
    return id.substr(0, id.find('\n'));
}

// Another window coming to the front ends the saver when mouse buttons end it (activation counts
// with them), and only then.
TEST_F(HostModes, AnotherWindowActivatedUnderAWindowManagerEndsTheSaver) {
    WindowManager wm;
    ASSERT_TRUE(wm.Running()) << "openbox did not start";
    // Switched off so that a stray pointer movement cannot end the saver and be mistaken for the
    // effect of the activation.
    builder_.Header.ExitMouseMove = 0;
    for (bool exitOnButton : {false, true}) {
        SCOPED_TRACE(exitOnButton ? "mouse buttons end it" : "mouse buttons do not end it");
        builder_.Header.ExitMouseButton = exitOnButton;
        auto other = MapWindow(kHost, QRect(100, 100, 300, 200));
        Player player({WriteShow(), "/s"}, Env());
        const std::string saver = SaverWindow();
        ASSERT_FALSE(saver.empty());
        // Gives the new window half a second to settle, so the activation reaches a saver that is
        // already in front.
        QThread::msleep(500);
        Tool({"xdotool", "windowactivate", "--sync", std::to_string(other->winId())});
        // When the saver should stay, the full 2 seconds pass and the result is -1; when it should
        // end, up to 5 seconds are allowed.
        const int status = WaitForExit(player, exitOnButton ? 5000 : 2000);
        if (exitOnButton) {
            EXPECT_EQ(status, 0) << "the saver stayed up behind the activated window";
        } else {
            EXPECT_EQ(status, -1) << "the saver ended though activation does not end it";
            // The first round's saver must be gone before the second starts, because SaverWindow()
            // finds it by title and could return the old one.
            player.Signal(SIGTERM);
            EXPECT_EQ(WaitForExit(player, 10000), 0);
        }
    }
}

// Under a window manager the saver asks for the full-screen state and no taskbar entry, and covers
// the whole screen.
TEST_F(HostModes, UnderAWindowManagerTheSaverIsFullScreenWithoutATaskbarEntry) {
    WindowManager wm;
    ASSERT_TRUE(wm.Running()) << "openbox did not start";
    Player player({WriteShow(), "/s"}, Env());
    const std::string saver = SaverWindow();
    ASSERT_FALSE(saver.empty());
    QThread::msleep(500);
    const std::string state = Tool({"xprop", "-id", saver, "_NET_WM_STATE"});
    EXPECT_THAT(state, ::testing::HasSubstr("_NET_WM_STATE_FULLSCREEN"));
    EXPECT_THAT(state, ::testing::HasSubstr("_NET_WM_STATE_SKIP_TASKBAR"));
    const std::string geometry = Tool({"xdotool", "getwindowgeometry", saver});
    EXPECT_THAT(geometry, ::testing::HasSubstr("Position: 0,0"));
    EXPECT_THAT(geometry, ::testing::HasSubstr("Geometry: " + std::to_string(screen_.width()) + "x" +
                                               std::to_string(screen_.height())));
    player.Signal(SIGTERM);
    EXPECT_EQ(WaitForExit(player, 10000), 0);
}

TEST_F(HostModes, PasswordModeEndsAtOnceWithoutWindow) {
    const int before = ViewableTopLevels();
    Player player({WriteShow(), "/a", "12345"}, Env());
    EXPECT_EQ(WaitForExit(player, 10000), 0);
    EXPECT_EQ(ViewableTopLevels(), before);
}

TEST_F(HostModes, SettingsDialogTabsScreenshotsAndStoreOnEscape) {
    const std::string exe = WriteShow();
    // Written to the folder the player gets through XDG_CONFIG_HOME, before it starts. All the
    // exit conditions set here are 0, to see whether the dialog turns one back on, and Stretch 3
    // must come through unchanged.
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
    // The dot does not match a line break in this regex syntax, so the break between the two lines
    // of output is spelled out.
    ASSERT_TRUE(std::regex_search(geometry, m, std::regex("Position: (\\d+),(\\d+).*\\n.*Geometry: (\\d+)x(\\d+)")))
        << geometry;
    const QRect rect(std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]));
    // The designed size at least; it grows where the font needs more room.
    EXPECT_GE(rect.width(), 513);
    EXPECT_GE(rect.height(), 381 - 69 - 15);
    // xdotool sends keys to the window that has the focus, and this test starts no window manager
    // that would give it to the dialog.
    Tool({"xdotool", "windowfocus", "--sync", window});
    const char* tabs[] = {"General", "Position", "Effects", "Sound", "Behavior"};
    // The screenshot comes before the key press, so the first one shows the tab that is open at
    // the start. The pause lets the tab finish drawing. The tab names only label the files and are
    // not compared with the dialog.
    for (int i = 0; i < 5; ++i) {
        QThread::msleep(300);
        Save(GrabScreen().copy(rect), "host_dialog_" + std::to_string(i + 1) + "_" + tabs[i] + ".png");
        Tool({"xdotool", "key", "ctrl+Tab"});
    }
    Tool({"xdotool", "key", "Escape"});
    // The store is read only after the process has ended, when its writing is finished.
    ASSERT_EQ(WaitForExit(player, 10000), 0);
    auto key = FileStore(config_ + "/lumoquill").ReadKey("\\Software\\Lumoquill\\Autumn Walk");
    ASSERT_TRUE(key);
    // Only five values were planted, so the others must have been written by the dialog on
    // closing.
    EXPECT_EQ(key->Values().size(), 16u);
    EXPECT_EQ(key->Find("Stretch")->Dword, 3u);
    EXPECT_EQ(key->Find("ExitKeyboard")->Dword, 1u) << "at least one exit condition stays on";
    EXPECT_EQ(key->Find("Seconds")->Dword, 30u);
}

TEST_F(HostModes, DamagedPackageShowsTheMessageBox) {
    const std::string exe = WriteShow();
    {
        // The braces close the stream before the player starts: the bytes are then in the file,
        // and Linux can execute it, which it refuses while a file is open for writing.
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
    // The Return key below goes to the focused window, so without this it might never reach the
    // message box.
    Tool({"xdotool", "windowfocus", "--sync", box});
    Tool({"xdotool", "key", "Return"});
    EXPECT_EQ(WaitForExit(player, 10000), 0);
}

}  // namespace
}  // namespace qs

int main(int argc, char** argv) {
    // Must exist before any test uses a window or the screen, and one instance serves them all.
    // Its event loop is never started; events are handled inside the waiting helpers.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
