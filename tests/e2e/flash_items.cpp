// Flash movie items end to end under Xvfb: movies written by the test play in Ruffle inside the
// media panel of the real player; the screen is read back to see the movie's colours there and
// the items that follow.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QRect>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Player.h"
#include "SwfFiles.h"
#include "TempLeftovers.h"
#include "display/Colors.h"
#include "show_support.h"

namespace qs {
namespace {

using namespace qs::e2e;
using namespace std::chrono_literals;
using test::Player;

constexpr QRgb kBackground = qRgb(90, 40, 110);
constexpr QRgb kMovie = qRgb(0x20, 0xC0, 0x40);  // the movie's background colour
constexpr QRgb kBlue = qRgb(20, 40, 230);
constexpr QRgb kLogo = qRgb(250, 230, 20);
// A 200 x 150 movie in mode 2 on the 1024 x 768 screen: a 201 x 151 panel, centred.
const QRect kPanel(412, 309, 201, 151);
// Inside the movie, away from its shapes (its top-left quarter).
const QPoint kMoviePoint(412 + 150, 309 + 110);

struct ShowOptions {
    int seconds = 30;
    bool exitMouseMove = false;
};

std::vector<uint8_t> LogoPng() {
    QImage logo(48, 48, QImage::Format_RGB32);
    logo.fill(kLogo);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

PackageBuilder ShowBuilder(const ShowOptions& o) {
    PackageBuilder b;
    b.Strings.Title = "Flash E2E";
    b.Strings.DefaultEffects = std::string(1, '\x01');
    PackageHeader& h = b.Header;
    h.DisplaySeconds = o.seconds;
    h.EffectSpeed = 10;
    h.SizeMode = 2;
    h.BackColor1 = ColorValue(qRed(kBackground), qGreen(kBackground), qBlue(kBackground));
    h.BackColor2 = h.BackColor1;
    h.BackStyle = 0;
    h.Mute = 1;
    h.ExitMouseMove = o.exitMouseMove;
    h.ExitEsc = 1;
    h.DisableTwoMonitors = 1;
    h.LogoPosition = 0;
    h.LogoOffsetX = 8;
    h.LogoOffsetY = 8;
    h.LogoTransparentColor = kNoColor;
    b.SetSection(Section::Logo, LogoPng(), ".png");
    return b;
}

// A movie of `frames` frames at 10 per second, ending with a stop action or looping; as an
// ActionScript 3 movie, it also hides its menu.
std::vector<uint8_t> Movie(int frames, bool stopAtEnd, bool actionScript3 = false) {
    test::SwfMovie m;
    m.frames.clear();
    const uint32_t colours[] = {0xFF0000, 0x0000FF, 0xFFFF00, 0xFFFFFF};
    for (int i = 0; i < frames; ++i) m.frames.push_back(colours[i % 4]);
    m.stopAtEnd = stopAtEnd;
    m.actionScript3 = actionScript3;
    m.hideMenu = actionScript3;
    return test::SwfMovieBytes(m);
}

void AddMovie(PackageBuilder& b, std::vector<uint8_t> movie, int32_t itemSeconds) {
    ItemEntry e;
    e.Extension = ".swf";
    e.ItemSizeMode = 2;
    e.ItemSeconds = itemSeconds;
    b.AddImage(e, std::move(movie));
}

void AddPicture(PackageBuilder& b, QRgb colour) {
    ItemEntry e;
    e.Extension = ".jpg";
    e.ItemSizeMode = 1;
    b.AddImage(e, SolidJpeg(320, 240, colour));
}

// The movie shows in its panel: its colour there, the background around the panel.
bool MovieShown(const QImage& s) {
    if (!Near(s.pixel(kMoviePoint), kMovie, 16)) return false;
    for (const QPoint p : {QPoint(kPanel.left() - 6, kPanel.center().y()), QPoint(kPanel.right() + 6, kPanel.center().y()),
                           QPoint(kPanel.center().x(), kPanel.top() - 6), QPoint(kPanel.center().x(), kPanel.bottom() + 6)})
        if (!Near(s.pixel(p), kBackground)) return false;
    return true;
}

bool LogoShown(const QImage& s) {
    for (int y = 0; y < 120; y += 4)
        for (int x = 0; x < 120; x += 4)
            if (Near(s.pixel(x, y), kLogo)) return true;
    return false;
}

bool BlueShown(const QImage& s) { return Near(s.pixel(512, 384), kBlue); }

class FlashItems : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        XdoTool({"mousemove", "60", "700"});
    }
    // The show file, with the Flash module and Ruffle beside it as a show beside its player has
    // them (withPlayer) or not.
    std::string WriteShow(PackageBuilder& b, const std::string& name, bool withPlayer = true) {
        const std::string show = dir.File(name);
        b.WriteShow(show, std::string(QS_BIN_DIR) + "/quillsaver");
        if (withPlayer && !std::filesystem::exists(dir.File("ruffle"))) {
            std::filesystem::create_directory_symlink(std::string(QS_BIN_DIR) + "/ruffle", dir.File("ruffle"));
            std::filesystem::create_symlink(std::string(QS_BIN_DIR) + "/quillsaver-flash.so", dir.File("quillsaver-flash.so"));
        }
        return show;
    }
    // No GPU under Xvfb: the web engine and its Qt Quick view render in software.
    static std::vector<std::string> Env() {
        return {"QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu", "QT_QUICK_BACKEND=software"};
    }
    std::string Shot(const std::string& name) const { return OutputDir() + "/flash-" + name + ".png"; }
    QImage WaitForMovie(const std::string& name) { return WaitForScreen(Shot(name), MovieShown, 60s); }
    static void ExpectNoTempFiles() { EXPECT_THAT(test::LeftoverTempFiles(), ::testing::IsEmpty()); }

    test::TempDir dir;
    test::TempDir config;
};

// A 3-second movie with a stop action on its last frame, then a blue picture (display time 30 s):
// the movie plays in its panel over the background with the logo beside it, and the picture
// follows the movie's end, long before the display time would bring it.
TEST_F(FlashItems, MoviePlaysInItsPanelAndTheNextItemFollowsItsEnd) {
    PackageBuilder b = ShowBuilder({});
    AddMovie(b, Movie(30, true), 0);
    AddPicture(b, kBlue);
    Player player({WriteShow(b, "end-show"), "/s"}, Env());
    ASSERT_TRUE(player.Started());
    const QImage shown = WaitForMovie("end-playing");
    ASSERT_TRUE(MovieShown(shown)) << "no movie in the panel";
    EXPECT_TRUE(LogoShown(shown)) << "no logo beside the movie";
    const auto started = std::chrono::steady_clock::now();
    const QImage next = WaitForScreen(Shot("end-next"), BlueShown, 25s);
    EXPECT_TRUE(BlueShown(next)) << "the next item did not follow the movie's end";
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GT(took, 1500ms) << "the movie ended before its last frame";
    EXPECT_LT(took, 20s);
    EXPECT_TRUE(player.Running());
    player.Terminate();
    EXPECT_TRUE(player.WaitForExit(10s));
    EXPECT_EQ(player.ExitStatus(), 0);
    ExpectNoTempFiles();
}

// The end of a movie is read from the movie itself, not from its menu or in the viewer's language:
// a movie that hides its menu (Stage.showMenu = false, compressed; an ActionScript 3 movie with
// stage.showDefaultContextMenu = false, plain and compressed), and movies shown under German and
// Portuguese settings (the engine tells Ruffle "pt-PT", whose menu says "Reproduzir"), are
// followed by the next item at their stop action, long before the display time.
TEST_F(FlashItems, AMovieThatHidesItsMenuOrRunsInAnotherLanguageEndsAtItsStopAction) {
    struct Case {
        const char* name;
        bool hideMenu;
        std::vector<std::string> env;
        bool actionScript3 = false;
        bool compressed = hideMenu;
    };
    const Case cases[] = {{"hidden-menu", true, {}},
                          {"as3-hidden-menu", true, {}, true, false},
                          {"as3-hidden-menu-compressed", true, {}, true, true},
                          {"german", false, {"LANG=de_DE.UTF-8", "LANGUAGE=de_DE:de", "LC_ALL="}},
                          {"portuguese", false, {"LANG=pt_PT.UTF-8", "LANGUAGE=", "LC_ALL="}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageBuilder b = ShowBuilder({});
        test::SwfMovie m;
        m.frames.assign(20, 0xFF0000);
        m.hideMenu = c.hideMenu;
        m.compressed = c.compressed;
        m.actionScript3 = c.actionScript3;
        AddMovie(b, test::SwfMovieBytes(m), 0);
        AddPicture(b, kBlue);
        std::vector<std::string> env = Env();
        env.insert(env.end(), c.env.begin(), c.env.end());
        Player player({WriteShow(b, std::string(c.name) + "-show"), "/s"}, env);
        ASSERT_TRUE(player.Started());
        ASSERT_TRUE(MovieShown(WaitForMovie(std::string(c.name) + "-playing")));
        const auto shown = std::chrono::steady_clock::now();
        EXPECT_TRUE(BlueShown(WaitForScreen(Shot(std::string(c.name) + "-next"), BlueShown, 20s)))
            << "the movie's end was not seen";
        EXPECT_LT(std::chrono::steady_clock::now() - shown, 15s);
        player.Terminate();
        EXPECT_TRUE(player.WaitForExit(10s));
    }
    ExpectNoTempFiles();
}

// A looping movie with ItemSeconds 20 is cut 20 seconds after it was loaded (the show's first
// item, at the start), where the show's display time (60 s) would keep it much longer; an
// ActionScript 3 movie that hides its menu too (its watch must not take the loop for an end).
TEST_F(FlashItems, ItemSecondsCutsALoopingMovie) {
    for (const bool actionScript3 : {false, true}) {
        const std::string name = actionScript3 ? "as3-cut" : "cut";
        SCOPED_TRACE(name);
        PackageBuilder b = ShowBuilder({.seconds = 60});
        AddMovie(b, Movie(8, false, actionScript3), 20);
        AddPicture(b, kBlue);
        const auto started = std::chrono::steady_clock::now();
        Player player({WriteShow(b, name + "-show"), "/s"}, Env());
        ASSERT_TRUE(player.Started());
        ASSERT_TRUE(MovieShown(WaitForMovie(name + "-playing")));
        ASSERT_LT(std::chrono::steady_clock::now() - started, 16s) << "the movie came too late to see it cut";
        EXPECT_TRUE(BlueShown(WaitForScreen(Shot(name + "-next"), BlueShown, 40s))) << "the movie was not cut";
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_GT(took, 19s) << "the looping movie ended early";
        EXPECT_LT(took, 30s);
        player.Terminate();
        EXPECT_TRUE(player.WaitForExit(10s));
    }
    ExpectNoTempFiles();
}

// ItemSeconds -2: the movie stops after one second, yet it stays (its display time is a day now),
// where the 3-second display time of the show would long have moved on.
TEST_F(FlashItems, MinusTwoIgnoresTheMoviesEnd) {
    PackageBuilder b = ShowBuilder({.seconds = 3});
    AddMovie(b, Movie(10, true), -2);
    AddPicture(b, kBlue);
    Player player({WriteShow(b, "ignore-show"), "/s"}, Env());
    ASSERT_TRUE(player.Started());
    ASSERT_TRUE(MovieShown(WaitForMovie("ignore-playing")));
    std::this_thread::sleep_for(8s);
    EXPECT_TRUE(MovieShown(Screenshot(Shot("ignore-later")))) << "the movie's end or the display time moved on";
    EXPECT_TRUE(player.Running());
    player.Terminate();
    EXPECT_TRUE(player.WaitForExit(10s));
    ExpectNoTempFiles();
}

// "ExitMouseMove": the pointer rests over the movie; 5 pixels keep the saver, 6 end it.
TEST_F(FlashItems, AMouseMoveOverTheMovieEndsTheSaver) {
    PackageBuilder b = ShowBuilder({.exitMouseMove = true});
    AddMovie(b, Movie(8, false), 0);
    XdoTool({"mousemove", "520", "400"});  // inside the panel
    Player player({WriteShow(b, "mouse-show"), "/s"}, Env());
    ASSERT_TRUE(player.Started());
    ASSERT_TRUE(MovieShown(WaitForMovie("mouse-playing")));
    std::this_thread::sleep_for(500ms);
    XdoTool({"mousemove", "525", "405"});
    std::this_thread::sleep_for(700ms);
    EXPECT_TRUE(player.Running());
    XdoTool({"mousemove", "526", "400"});
    EXPECT_TRUE(player.WaitForExit(10s));
    EXPECT_EQ(player.ExitStatus(), 0);
    ExpectNoTempFiles();
}

// A show of one movie shows it again each time it ends: its first frame (a red rectangle at the
// point) comes back after its later frames (the background there). One second per frame.
TEST_F(FlashItems, AShowOfOneMovieShowsItAgainAtItsEnd) {
    PackageBuilder b = ShowBuilder({});
    test::SwfMovie m;
    m.frames = {0xFF0000, 0x0000FF, 0x0000FF};
    m.frameRate = 1;
    AddMovie(b, test::SwfMovieBytes(m), 0);
    Player player({WriteShow(b, "again-show"), "/s"}, Env());
    ASSERT_TRUE(player.Started());
    const QPoint first(kPanel.left() + 14, kPanel.top() + 22);  // only the first frame's rectangle
    const auto firstFrame = [first](const QImage& s) { return Near(s.pixel(first), qRgb(255, 0, 0), 24); };
    const auto laterFrame = [first](const QImage& s) { return Near(s.pixel(first), kMovie, 16); };
    ASSERT_TRUE(firstFrame(WaitForScreen(Shot("again-first"), firstFrame, 60s))) << "no movie";
    ASSERT_TRUE(laterFrame(WaitForScreen(Shot("again-later"), laterFrame, 10s))) << "the movie did not play on";
    EXPECT_TRUE(firstFrame(WaitForScreen(Shot("again-again"), firstFrame, 10s))) << "the movie was not shown again";
    EXPECT_TRUE(player.Running());
    player.Terminate();
    EXPECT_TRUE(player.WaitForExit(10s));
    EXPECT_EQ(player.ExitStatus(), 0);
}

// As xscreensaver runs it (--root, drawing into the window XSCREENSAVER_WINDOW names, here the
// root window): the movie plays, and the daemon's SIGTERM ends the show with status 0.
TEST_F(FlashItems, InXscreensaversWindowTheMoviePlaysAndSigtermEndsTheShow) {
    PackageBuilder b = ShowBuilder({});
    AddMovie(b, Movie(30, false), 0);
    const auto root = test::RunProcess({"sh", "-c", "xwininfo -root | sed -n 's/.*Window id: \\(0x[0-9a-f]*\\).*/\\1/p'"});
    ASSERT_EQ(root.status, 0);
    std::vector<std::string> env = Env();
    env.push_back("XSCREENSAVER_WINDOW=" + root.out.substr(0, root.out.find('\n')));
    Player player({WriteShow(b, "root-show"), "--root"}, env);
    ASSERT_TRUE(MovieShown(WaitForMovie("root-playing"))) << "no movie in xscreensaver's window";
    player.Terminate();
    EXPECT_TRUE(player.WaitForExit(10s));
    EXPECT_EQ(player.ExitStatus(), 0);
    ExpectNoTempFiles();
}

// Without Ruffle beside the show the Flash item fails: the screen keeps background and logo and
// the show goes on to the next item.
TEST_F(FlashItems, WithoutThePlayerTheItemFailsAndTheShowGoesOn) {
    // An installed Flash player is found by every show.
    for (const char* installed : {"/usr/libexec/quillsaver/quillsaver-flash.so", "/usr/local/libexec/quillsaver/quillsaver-flash.so"})
        if (std::filesystem::exists(installed)) GTEST_SKIP() << installed << " is installed";
    PackageBuilder b = ShowBuilder({.seconds = 2});
    AddMovie(b, Movie(30, true), 0);
    AddPicture(b, kBlue);
    Player player({WriteShow(b, "none-show", false), "/s"}, Env());
    ASSERT_TRUE(player.Started());
    const QImage first = WaitForScreen(Shot("none-first"), LogoShown, 15s);
    EXPECT_TRUE(LogoShown(first));
    EXPECT_FALSE(MovieShown(first));
    EXPECT_TRUE(BlueShown(WaitForScreen(Shot("none-next"), BlueShown, 15s))) << "the show stopped";
    EXPECT_TRUE(player.Running());
    player.Terminate();
    EXPECT_TRUE(player.WaitForExit(10s));
    ExpectNoTempFiles();
}

}  // namespace
}  // namespace qs
