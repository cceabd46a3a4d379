// The exit banner, the web links and the about window end to end under Xvfb. Addresses go to a
// recording stand-in for the desktop's opener ("xdg-open" first on PATH).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QBuffer>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Player.h"
#include "display/Colors.h"
#include "show_support.h"

namespace qs {
namespace {

using namespace qs::e2e;
using test::Player;

// The colours are far apart so that one pixel read from the screen tells which picture is there:
// the show's item, the exit banner or the dialog's banner.
constexpr QRgb kItem = qRgb(20, 40, 230);
constexpr QRgb kBanner = qRgb(250, 140, 20);
constexpr QRgb kDialogBanner = qRgb(140, 30, 160);
constexpr int kBannerWidth = 300, kBannerHeight = 200;
// Centres the banner on a 1024 x 768 screen: left (1024 - 300) / 2 = 362, top (768 - 200) / 2 =
// 284. The pixel checks and clicks on the exit banner count from this corner.
constexpr int kBannerLeft = (1024 - kBannerWidth) / 2, kBannerTop = (768 - kBannerHeight) / 2;

// Encodes the picture in memory through a QBuffer and copies the bytes out, so the result does not
// depend on the local buffer.
std::vector<uint8_t> ImageBytes(const QImage& image, const char* format) {
    EnsureQtCore();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return {bytes.begin(), bytes.end()};
}

QImage Solid(int w, int h, QRgb rgb) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(rgb);
    return image;
}

// The defaults are web addresses, so a test that passes {} gets a show whose two exit links both
// open.
struct Links {
    std::string exitLink = "http://example.com/exit";
    std::string exitBannerLink = "https://example.com/banner";
};

// Writes a one-picture show into the given directory and returns its path. The directory has to
// outlive the player that runs the file.
std::string BuildShow(const test::TempDir& dir, const Links& links) {
    PackageBuilder b;
    b.Strings.Title = "E2E Banner";
    b.Strings.ExitLink = links.exitLink;
    b.Strings.ExitBannerLink = links.exitBannerLink;
    b.Strings.AboutText = "About this show";
    b.Strings.WebsiteUrl = "www.example.com/site";
    b.Strings.BannerLink = "http://example.com/dialog-banner";
    PackageHeader& h = b.Header;
    h.DisplaySeconds = 60;
    h.SizeMode = 2;
    h.BackColor1 = h.BackColor2 = ColorValue(0, 0, 0);
    h.Mute = 1;
    // The tests end the running show with a key press, which is what brings up the banner.
    h.ExitKeyboard = 1;
    h.DisableTwoMonitors = 1;
    h.AllowPresentation = 1;
    h.LogoTransparentColor = kNoColor;
    ItemEntry item;
    item.Extension = ".jpg";
    item.ItemSizeMode = 1;
    b.AddImage(item, SolidJpeg(64, 48, kItem));
    b.SetSection(Section::ExitBanner, ImageBytes(Solid(kBannerWidth, kBannerHeight, kBanner), "PNG"), ".png");
    b.SetSection(Section::BannerPicture, ImageBytes(Solid(468, 60, kDialogBanner), "BMP"));
    const std::string show = dir.File("banner-show");
    b.WriteShow(show, std::string(QS_BIN_DIR) + "/quillsaver");
    return show;
}

// Two points inside, (382, 464) and (632, 384), must have the banner's colour, and (360, 304), two
// pixels left of its edge, must not, so a screen filled with that colour does not count. Both
// inner points keep clear of the close symbol at the top right. The null check comes first because
// a null image has no pixels to read.
bool BannerShown(const QImage& s) {
    return !s.isNull() && Near(s.pixel(kBannerLeft + 20, kBannerTop + kBannerHeight - 20), kBanner) &&
           Near(s.pixel(kBannerLeft + kBannerWidth - 30, kBannerTop + kBannerHeight / 2), kBanner) &&
           !Near(s.pixel(kBannerLeft - 2, kBannerTop + 20), kBanner);
}

class ExitBanner : public ::testing::Test {
protected:
    void SetUp() override {
        // The stand-in opener writes each address it is given on a line of its log.
        const std::string script = bin.File("xdg-open");
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before it is made executable and run.
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log << "'; done\n";
        ::chmod(script.c_str(), 0755);
        XdoTool({"mousemove", "500", "400"});
    }

    std::vector<std::string> Env() const {
        return {"PATH=" + bin.Path() + ":" + std::getenv("PATH"), "XDG_CONFIG_HOME=" + config.Path()};
    }
    // Until the opener has run there is no log file; the stream then fails to open and the list is
    // empty.
    std::vector<std::string> Opened() const {
        std::ifstream in(log);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Waits until the opener has been asked n times (it runs detached).
    std::vector<std::string> WaitOpened(size_t n) const {
        // After 5 seconds the list is returned as it is, so a missing address shows up as a failed
        // comparison instead of a hang.
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (Opened().size() < n && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
        return Opened();
    }
    // A failed ASSERT returns from this helper only; the calling test carries on. The point (100,
    // 100) lies outside the banner's rectangle.
    void WaitForShow(Player& player, const std::string& name) {
        ASSERT_TRUE(player.Started());
        const QImage s = WaitForScreen(OutputDir() + "/" + name, [](const QImage& s) { return Near(s.pixel(100, 100), kItem); }, 15s);
        ASSERT_TRUE(Near(s.pixel(100, 100), kItem));
    }

    // These must stay above the log path, whose initialiser uses bin: members are initialised in
    // the order of their declaration.
    test::TempDir dir, bin, config;
    std::string log = bin.File("opened.log");
};

TEST_F(ExitBanner, AfterTheSaverClosesItsBannerOpensItsLink) {
    Player player({BuildShow(dir, {}), "/s"}, Env());
    WaitForShow(player, "banner-running.png");
    XdoTool({"key", "a"});
    const QImage shot = WaitForScreen(OutputDir() + "/banner-shown.png", BannerShown, 10s);
    ASSERT_TRUE(BannerShown(shot));
    // The close symbol sits 8 pixels from the top and 9 from the right.
    EXPECT_FALSE(Near(shot.pixel(kBannerLeft + kBannerWidth - 9 - 11, kBannerTop + 8 + 5), kBanner));
    EXPECT_EQ(WaitOpened(1), (std::vector<std::string>{"http://example.com/exit"})) << "the exit link opened first";
    EXPECT_TRUE(player.Running()) << "the banner waits for the viewer";

    // 100 pixels in from the banner's corner, at (462, 384), is well away from the close symbol,
    // so this click counts as one on the banner itself.
    XdoTool({"mousemove", std::to_string(kBannerLeft + 100), std::to_string(kBannerTop + 100), "click", "1"});
    EXPECT_TRUE(player.WaitForExit(10s));
    EXPECT_EQ(player.ExitStatus(), 0);
    // Comparing the whole log also proves the order and that neither address was opened twice.
    EXPECT_EQ(WaitOpened(2), (std::vector<std::string>{"http://example.com/exit", "https://example.com/banner"}));
}

TEST_F(ExitBanner, TheCloseSymbolClosesItWithoutTheLink) {
    Player player({BuildShow(dir, {}), "/s"}, Env());
    WaitForShow(player, "close-running.png");
    XdoTool({"key", "a"});
    ASSERT_TRUE(BannerShown(WaitForScreen(OutputDir() + "/close-banner.png", BannerShown, 10s)));
    XdoTool({"mousemove", std::to_string(kBannerLeft + kBannerWidth - 9 - 10), std::to_string(kBannerTop + 8 + 10),
             "click", "1"});
    EXPECT_TRUE(player.WaitForExit(10s));
    // The opener runs detached, so a wrongly opened address could reach the log after the player
    // has gone. Waiting for a count would not help, as the one expected line is already there.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(Opened(), (std::vector<std::string>{"http://example.com/exit"}));
}

TEST_F(ExitBanner, ATerminationSignalShowsNoBanner) {
    Player player({BuildShow(dir, {}), "/s"}, Env());
    WaitForShow(player, "term-running.png");
    player.Terminate();
    EXPECT_TRUE(player.WaitForExit(10s)) << "no banner waits for a viewer";
    EXPECT_FALSE(BannerShown(Screenshot(OutputDir() + "/term-after.png")));
}

TEST_F(ExitBanner, AddressesOtherThanWebAndMailOpenNothing) {
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "smb://server/share"}) {
        SCOPED_TRACE(bad);
        Links links;
        links.exitLink = bad;
        links.exitBannerLink = bad;
        // Each round overwrites the same show file and shares one log, so the log has to stay
        // empty through all rounds.
        Player player({BuildShow(dir, links), "/s"}, Env());
        WaitForShow(player, "bad-running.png");
        XdoTool({"key", "a"});
        ASSERT_TRUE(BannerShown(WaitForScreen(OutputDir() + "/bad-banner.png", BannerShown, 10s)));
        XdoTool({"mousemove", std::to_string(kBannerLeft + 100), std::to_string(kBannerTop + 100), "click", "1"});
        EXPECT_TRUE(player.WaitForExit(10s));
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(Opened().empty());
    }
}

// Where a shown window with that exact title is, as xdotool sees it (waiting up to 5 s for one).
QRect WindowRect(const std::string& title) {
    test::ProcessResult id;
    const auto end = std::chrono::steady_clock::now() + 5s;
    do {
        // The name is a regular expression; the anchors make it match the whole title. The title
        // goes in unescaped, so it should hold no special characters.
        id = test::RunProcess({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
        if (!id.out.empty()) break;
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < end);
    std::istringstream ids(id.out);
    std::string first;
    ids >> first;
    // With no window found the result is a null rectangle, and the callers' size checks then fail.
    if (first.empty()) return {};
    const auto geo = test::RunProcess({"xdotool", "getwindowgeometry", "--shell", first});
    int x = 0, y = 0, w = 0, h = 0;
    std::istringstream in(geo.out);
    for (std::string line; std::getline(in, line);) {
        // The output has one KEY=value per line, so "WIDTH=513" gives 513 once its six leading
        // characters are cut; a key that does not appear leaves its value at 0.
        if (line.starts_with("X=")) x = std::stoi(line.substr(2));
        if (line.starts_with("Y=")) y = std::stoi(line.substr(2));
        if (line.starts_with("WIDTH=")) w = std::stoi(line.substr(6));
        if (line.starts_with("HEIGHT=")) h = std::stoi(line.substr(7));
    }
    return {x, y, w, h};
}

void ClickAt(QPoint p) { XdoTool({"mousemove", std::to_string(p.x()), std::to_string(p.y()), "click", "1"}); }

TEST_F(ExitBanner, TheDialogsBannerButtonsAndAboutWindow) {
    Player player({BuildShow(dir, {}), "/c"}, Env());
    ASSERT_TRUE(player.Started());
    const QRect dialog = WindowRect("E2E Banner");
    // The designed width is the least: the dialog grows where the system font needs room, its
    // banner centred and its buttons at the right edge.
    ASSERT_GE(dialog.width(), 513);
    ASSERT_EQ(dialog.height(), 381 - 15);
    // How far the centred banner has moved from its designed place. At width 513 it is 21 - 21 =
    // 0; at 613 it would be 71 - 21 = 50.
    const int shift = (dialog.width() - 470) / 2 - (513 - 470) / 2;
    std::this_thread::sleep_for(500ms);
    const QImage shot = Screenshot(OutputDir() + "/dialog-banner.png");
    // The banner picture fills its 468 x 60 frame in the strip at the top.
    const QPoint banner = dialog.topLeft() + QPoint(shift + 22 + 234, 4 + 30);
    EXPECT_TRUE(Near(shot.pixel(banner), kDialogBanner));
    // One pixel inside the frame's top-left corner, to show that the picture reaches the edge and
    // not just the middle.
    EXPECT_TRUE(Near(shot.pixel(dialog.topLeft() + QPoint(shift + 23, 5)), kDialogBanner));

    ClickAt(banner);
    EXPECT_EQ(WaitOpened(1), (std::vector<std::string>{"http://example.com/dialog-banner"}));
    // Website...: the address gets its "http://" prefix.
    ClickAt(dialog.topLeft() + QPoint(dialog.width() - 51, 69 + 62 + 12));
    EXPECT_EQ(WaitOpened(2).back(), "http://www.example.com/site");

    // About...: the about window with the show's title and the (prefixed) website link.
    ClickAt(dialog.topLeft() + QPoint(dialog.width() - 51, 69 + 30 + 12));
    const QRect about = WindowRect("About");
    // The clicks below are fixed offsets from this window's corner, so they hold only at this
    // size.
    ASSERT_EQ(about.size(), QSize(354, 211));
    Screenshot(OutputDir() + "/about-window.png");
    ClickAt(about.topLeft() + QPoint(64 + 10, 136 + 7));
    EXPECT_EQ(WaitOpened(3).back(), "http://www.example.com/site");
    ClickAt(about.topLeft() + QPoint(264 + 41, 176 + 12));  // its Close button
    std::this_thread::sleep_for(500ms);
    // The search prints an id for each visible match, so empty output means the window has closed.
    EXPECT_TRUE(test::RunProcess({"xdotool", "search", "--onlyvisible", "--name", "^About$"}).out.empty());

    ClickAt(dialog.topLeft() + QPoint(dialog.width() - 51, 69 + 264 + 12));  // the dialog's Close button
    EXPECT_TRUE(player.WaitForExit(10s));
    EXPECT_EQ(player.ExitStatus(), 0);
}

}  // namespace
}  // namespace qs
