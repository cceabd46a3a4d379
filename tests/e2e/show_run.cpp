// The running saver end to end under Xvfb: a show built around the real player, its pictures read
// back from the screen, input through xdotool, and what it leaves in its temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "show_support.h"

namespace qs {
namespace {

using namespace qs::e2e;

constexpr QRgb kRed = qRgb(220, 30, 30);
constexpr QRgb kBlue = qRgb(20, 40, 230);
constexpr QRgb kBackground = qRgb(0, 128, 64);

struct ShowOptions {
    int seconds = 30;
    int speed = 10;
    bool exitMouseMove = false;
    bool exitMouseButton = false;
    bool exitKeyboard = false;
    bool exitEsc = false;
};

// Two items: a 400 x 300 red picture shown unscaled and centred (size mode 2) and a blue one
// stretched over the screen (size mode 1), on a flat background, slide effect 1.
std::string BuildShow(const test::TempDir& dir, const ShowOptions& o) {
    PackageBuilder b;
    b.Strings.Title = "E2E Show";
    b.Strings.DefaultEffects = std::string(1, '\x01');
    PackageHeader& h = b.Header;
    h.DisplaySeconds = o.seconds;
    h.DisplayOrder = 0;
    h.EffectSpeed = o.speed;
    h.SizeMode = 0;
    h.BackColor1 = e2e::ColorValue(qRed(kBackground), qGreen(kBackground), qBlue(kBackground));
    h.BackColor2 = h.BackColor1;
    h.BackStyle = 0;  // flat first colour
    h.Mute = 1;
    h.ExitMouseMove = o.exitMouseMove;
    h.ExitMouseButton = o.exitMouseButton;
    h.ExitKeyboard = o.exitKeyboard;
    h.ExitEsc = o.exitEsc;
    h.DisableTwoMonitors = 1;
    h.AllowPresentation = 1;
    h.LogoTransparentColor = kNoColor;

    ItemEntry red;
    red.Extension = ".jpg";
    red.ItemSizeMode = 2;
    b.AddImage(red, SolidJpeg(400, 300, kRed));
    ItemEntry blue;
    blue.Extension = ".jpg";
    blue.ItemSizeMode = 1;
    b.AddImage(blue, SolidJpeg(320, 240, kBlue));

    const std::string show = dir.File("e2e-show");
    b.WriteShow(show, std::string(QS_BIN_DIR) + "/quillsaver");
    return show;
}

class ShowRun : public ::testing::Test {
protected:
    void SetUp() override {
        // No stored settings: the packaged defaults hold.
        ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        XdoTool({"mousemove", "500", "400"});
    }

    // The show is up: the red picture is on the screen.
    QImage WaitForFirstPicture(const std::string& name) {
        return WaitForScreen(OutputDir() + "/" + name, [](const QImage& s) { return Near(s.pixel(512, 384), kRed); },
                             15s);
    }

    static void ExpectOnlyLastingTempFiles() {
        for (const std::string& name : TempFolderFiles()) {
            const std::string base = name.substr(0, 4);
            EXPECT_TRUE(base == "SSBG" || base == "SSLG" || base == "SSEB") << "left behind: " << name;
        }
    }

    test::TempDir dir;
    test::TempDir config;
};

TEST_F(ShowRun, FirstPictureIsPlacedByItsSizeModeAndTheNextArrivesByATransition) {
    ShowOptions o;
    o.seconds = 2;
    o.speed = 1;  // 1024 steps: slow enough to catch the slide half-way
    o.exitEsc = true;
    Player player(BuildShow(dir, o), {"/s"});
    ASSERT_TRUE(player.Started());

    const QImage first = WaitForFirstPicture("first-item.png");
    ASSERT_FALSE(first.isNull());
    ASSERT_EQ(first.width(), 1024);
    // Unscaled and centred: (1024 - 400) / 2 = 312, (768 - 300) / 2 = 234.
    struct Probe {
        int x, y;
        QRgb expected;
    };
    for (Probe p : {Probe{312, 234, kRed}, Probe{711, 533, kRed}, Probe{311, 234, kBackground},
                    Probe{312, 233, kBackground}, Probe{712, 533, kBackground}, Probe{711, 534, kBackground},
                    Probe{5, 5, kBackground}, Probe{1018, 762, kBackground}}) {
        EXPECT_TRUE(Near(first.pixel(p.x, p.y), p.expected))
            << "(" << p.x << "," << p.y << ") is " << std::hex << first.pixel(p.x, p.y);
    }

    // The blue item slides in: some screenshot shows blue next to what was there before.
    auto blueShare = [](const QImage& s) {
        int blue = 0, total = 0;
        for (int y = 0; y < s.height(); y += 16)
            for (int x = 0; x < s.width(); x += 16, ++total) blue += Near(s.pixel(x, y), kBlue);
        return static_cast<double>(blue) / total;
    };
    const QImage midway = WaitForScreen(OutputDir() + "/transition.png", [&](const QImage& s) {
        const double share = blueShare(s);
        return share > 0.05 && share < 0.95;
    }, 20s);
    const double share = blueShare(midway);
    EXPECT_GT(share, 0.05);
    EXPECT_LT(share, 0.95);
    const QImage second = WaitForScreen(OutputDir() + "/second-item.png",
                                        [&](const QImage& s) { return blueShare(s) == 1.0; }, 30s);
    EXPECT_EQ(blueShare(second), 1.0);
    EXPECT_TRUE(player.Running());

    player.Terminate();
    EXPECT_TRUE(player.WaitForExit(10s));
    ExpectOnlyLastingTempFiles();
}

TEST_F(ShowRun, MouseMoveOfFivePixelsKeepsTheShowAndSixEndIt) {
    ShowOptions o;
    o.exitMouseMove = true;
    Player player(BuildShow(dir, o), {"/s"});
    ASSERT_TRUE(player.Started());
    ASSERT_FALSE(WaitForFirstPicture("mouse-start.png").isNull());
    std::this_thread::sleep_for(300ms);

    XdoTool({"mousemove", "505", "405"});
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(player.Running()) << "5 pixels on both axes must not end the show";

    XdoTool({"mousemove", "506", "400"});
    EXPECT_TRUE(player.WaitForExit(10s)) << "6 pixels on one axis end the show";
    EXPECT_EQ(player.ExitStatus(), 0);
    ExpectOnlyLastingTempFiles();
}

TEST_F(ShowRun, KeyEndsTheShowWhenTheKeyboardConditionIsOn) {
    ShowOptions o;
    o.exitKeyboard = true;
    Player player(BuildShow(dir, o), {"/s"});
    ASSERT_TRUE(player.Started());
    ASSERT_FALSE(WaitForFirstPicture("key-start.png").isNull());
    std::this_thread::sleep_for(300ms);

    XdoTool({"key", "a"});
    EXPECT_TRUE(player.WaitForExit(10s));
    EXPECT_EQ(player.ExitStatus(), 0);
    ExpectOnlyLastingTempFiles();
}

// Waits until the slow slide toward the blue item is on the screen, half-way.
QImage WaitForMidTransition(const std::string& name) {
    return WaitForScreen(OutputDir() + "/" + name, [](const QImage& s) {
        int blue = 0, total = 0;
        for (int y = 0; y < s.height(); y += 16)
            for (int x = 0; x < s.width(); x += 16, ++total) blue += Near(s.pixel(x, y), kBlue);
        return blue > total / 20 && blue < total * 19 / 20;
    }, 20s);
}

TEST_F(ShowRun, KeyDuringATransitionEndsTheShowOnceTheWorkerHasStopped) {
    ShowOptions o;
    o.seconds = 1;
    o.speed = 1;
    o.exitKeyboard = true;
    Player player(BuildShow(dir, o), {"/s"});
    ASSERT_TRUE(player.Started());
    ASSERT_FALSE(WaitForFirstPicture("key-transition-start.png").isNull());
    ASSERT_FALSE(WaitForMidTransition("key-transition-midway.png").isNull());
    XdoTool({"key", "a"});
    EXPECT_TRUE(player.WaitForExit(10s));
    EXPECT_EQ(player.ExitStatus(), 0);
    ExpectOnlyLastingTempFiles();
}

TEST_F(ShowRun, TerminationDuringATransitionClosesInOrder) {
    ShowOptions o;
    o.seconds = 1;
    o.speed = 1;
    o.exitEsc = true;
    Player player(BuildShow(dir, o), {"/s"});
    ASSERT_TRUE(player.Started());
    ASSERT_FALSE(WaitForFirstPicture("term-transition-start.png").isNull());
    ASSERT_FALSE(WaitForMidTransition("term-transition-midway.png").isNull());
    player.Terminate();
    EXPECT_TRUE(player.WaitForExit(10s));
    EXPECT_EQ(player.ExitStatus(), 0);
    ExpectOnlyLastingTempFiles();
}

TEST_F(ShowRun, KeyKeepsTheShowWhenOnlyTheMouseEndsIt) {
    ShowOptions o;
    o.exitMouseMove = true;
    Player player(BuildShow(dir, o), {"/s"});
    ASSERT_TRUE(player.Started());
    ASSERT_FALSE(WaitForFirstPicture("key-kept.png").isNull());

    XdoTool({"key", "a"});
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(player.Running());
    player.Terminate();
    EXPECT_TRUE(player.WaitForExit(10s));
    ExpectOnlyLastingTempFiles();
}

}  // namespace
}  // namespace qs
