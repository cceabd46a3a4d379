// The running saver end to end under Xvfb: a show built around the real player, its pictures read
// back from the screen, input through xdotool, and what it leaves in its temporary folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Player.h"
#include "TempLeftovers.h"
#include "display/Colors.h"
#include "show_support.h"

namespace qs {
namespace {

using namespace qs::e2e;
using test::Player;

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
    h.BackColor1 = ColorValue(qRed(kBackground), qGreen(kBackground), qBlue(kBackground));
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

// The share of screen samples (every 16th pixel both ways) that show the blue item.
double BlueShare(const QImage& s) {
    int blue = 0, total = 0;
    for (int y = 0; y < s.height(); y += 16)
        for (int x = 0; x < s.width(); x += 16, ++total) blue += Near(s.pixel(x, y), kBlue);
    return static_cast<double>(blue) / total;
}

// Part of the screen shows the blue item and part what was there before.
bool MidTransition(const QImage& s) {
    const double share = BlueShare(s);
    return share > 0.05 && share < 0.95;
}

// Waits until the slow slide toward the blue item is on the screen, half-way.
QImage WaitForMidTransition(const std::string& name) {
    return WaitForScreen(OutputDir() + "/" + name, MidTransition, 20s);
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

    static void ExpectOnlyLastingTempFiles() { EXPECT_THAT(test::LeftoverTempFiles(), ::testing::IsEmpty()); }

    test::TempDir dir;
    test::TempDir config;
};

TEST_F(ShowRun, FirstPictureIsPlacedByItsSizeModeAndTheNextArrivesByATransition) {
    ShowOptions o;
    o.seconds = 2;
    o.speed = 1;  // 1024 steps: slow enough to catch the slide half-way
    o.exitEsc = true;
    Player player({BuildShow(dir, o), "/s"});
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
    const double share = BlueShare(WaitForMidTransition("transition.png"));
    EXPECT_GT(share, 0.05);
    EXPECT_LT(share, 0.95);
    const QImage second = WaitForScreen(OutputDir() + "/second-item.png",
                                        [](const QImage& s) { return BlueShare(s) == 1.0; }, 30s);
    EXPECT_EQ(BlueShare(second), 1.0);
    EXPECT_TRUE(player.Running());

    player.Terminate();
    EXPECT_TRUE(player.WaitForExit(10s));
    ExpectOnlyLastingTempFiles();
}

// Input by xdotool against the show's exit conditions: each step either ends the show or leaves it
// running (the pointer starts at 500,400; moves count from there).
TEST_F(ShowRun, InputEndsTheShowOnlyByAnExitConditionThatIsOn) {
    struct Step {
        std::vector<std::string> xdotool;
        bool ends;
    };
    struct Case {
        const char* name;
        ShowOptions options;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"mouse", {.exitMouseMove = true},
         {{{"mousemove", "505", "405"}, false},  // 5 pixels on both axes keep it
          {{"mousemove", "506", "400"}, true}}},  // 6 on one axis end it
        {"key-ends", {.exitKeyboard = true}, {{{"key", "a"}, true}}},
        {"key-kept", {.exitMouseMove = true}, {{{"key", "a"}, false}}},  // only the mouse ends it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XdoTool({"mousemove", "500", "400"});
        Player player({BuildShow(dir, c.options), "/s"});
        ASSERT_TRUE(player.Started());
        ASSERT_FALSE(WaitForFirstPicture(std::string(c.name) + "-start.png").isNull());
        std::this_thread::sleep_for(300ms);
        for (const Step& step : c.steps) {
            XdoTool(step.xdotool);
            if (step.ends) {
                EXPECT_TRUE(player.WaitForExit(10s)) << step.xdotool[0] << " must end the show";
                EXPECT_EQ(player.ExitStatus(), 0);
            } else {
                std::this_thread::sleep_for(1s);
                EXPECT_TRUE(player.Running()) << step.xdotool[0] << " must not end the show";
            }
        }
        player.Terminate();
        EXPECT_TRUE(player.WaitForExit(10s));
        ExpectOnlyLastingTempFiles();
    }
}

// During a slow slide a key (the keyboard condition on) or SIGTERM ends the show once the
// transition's worker has stopped.
TEST_F(ShowRun, KeyOrTerminationDuringATransitionClosesInOrder) {
    for (const bool byKey : {true, false}) {
        const std::string name = byKey ? "key-transition" : "term-transition";
        SCOPED_TRACE(name);
        ShowOptions o;
        o.seconds = 1;
        o.speed = 1;
        o.exitKeyboard = byKey;
        o.exitEsc = !byKey;
        Player player({BuildShow(dir, o), "/s"});
        ASSERT_TRUE(player.Started());
        ASSERT_FALSE(WaitForFirstPicture(name + "-start.png").isNull());
        ASSERT_FALSE(WaitForMidTransition(name + "-midway.png").isNull());
        if (byKey)
            XdoTool({"key", "a"});
        else
            player.Terminate();
        EXPECT_TRUE(player.WaitForExit(10s));
        EXPECT_EQ(player.ExitStatus(), 0);
        ExpectOnlyLastingTempFiles();
    }
}

}  // namespace
}  // namespace qs
