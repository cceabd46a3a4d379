// The presentation end to end under Xvfb: a show named *.bin steered through its control panel,
// clicks and keys, with the screen read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Player.h"
#include "display/Colors.h"
#include "show_support.h"

namespace qs {
namespace {

using namespace qs::e2e;
using test::Player;

constexpr QRgb kRed = qRgb(220, 30, 30);
constexpr QRgb kGreen = qRgb(30, 200, 40);
constexpr QRgb kBlue = qRgb(20, 40, 230);
constexpr QRgb kItems[] = {kRed, kGreen, kBlue};

// The panel on the 1024 x 768 screen: 193 x 41, centred, 20 pixels above the bottom; one 32-pixel
// button per action from 8 pixels in, 4 apart, 4 from the top.
constexpr int kPanelLeft = 415, kPanelTop = 707, kPanelWidth = 193, kPanelHeight = 41;
enum Button { kPlay, kPause, kBack, kNext, kClose };
constexpr int ButtonX(Button b) { return kPanelLeft + 8 + b * 36 + 16; }
constexpr int kButtonY = kPanelTop + 4 + 16;

// Three solid items stretched over the screen, in sequential order, changing with a fast slide.
std::string BuildPresentation(const test::TempDir& dir, int seconds, bool allow = true) {
    PackageBuilder b;
    b.Strings.Title = "E2E Presentation";
    b.Strings.DefaultEffects = std::string(1, '\x01');
    PackageHeader& h = b.Header;
    h.DisplaySeconds = seconds;
    h.DisplayOrder = 0;
    h.EffectSpeed = 10;
    h.SizeMode = 0;
    h.BackColor1 = h.BackColor2 = ColorValue(0, 0, 0);
    h.Mute = 1;
    h.ExitMouseMove = h.ExitMouseButton = h.ExitKeyboard = h.ExitEsc = 1;  // the presentation ignores these
    h.DisableTwoMonitors = 1;
    h.AllowPresentation = allow;
    h.LogoTransparentColor = kNoColor;
    for (QRgb colour : kItems) {
        ItemEntry item;
        item.Extension = ".jpg";
        item.ItemSizeMode = 1;
        b.AddImage(item, SolidJpeg(64, 48, colour));
    }
    const std::string show = dir.File("slides.bin");
    b.WriteShow(show, std::string(QS_BIN_DIR) + "/quillsaver");
    return show;
}

// The item on the screen by a pixel far from the panel, or -1.
int ItemOn(const QImage& shot) {
    if (shot.isNull()) return -1;
    for (int i = 0; i < 3; ++i)
        if (Near(shot.pixel(100, 100), kItems[i]) && Near(shot.pixel(900, 300), kItems[i])) return i;
    return -1;
}

// Whether the panel covers its rectangle: its pixels differ from the item around it.
bool PanelShown(const QImage& shot) {
    const QRgb item = shot.pixel(100, 100);
    int differing = 0, total = 0;
    for (int y = kPanelTop + 1; y < kPanelTop + kPanelHeight - 1; y += 3)
        for (int x = kPanelLeft + 1; x < kPanelLeft + kPanelWidth - 1; x += 3, ++total) differing += !Near(shot.pixel(x, y), item);
    return differing > total * 9 / 10;
}

class Presentation : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        XdoTool({"mousemove", "300", "300"});
    }

    QImage WaitFor(const std::string& name, const std::function<bool(const QImage&)>& ok,
                   std::chrono::milliseconds limit = 10s) {
        return WaitForScreen(OutputDir() + "/presentation-" + name + ".png", ok, limit);
    }
    int WaitForItem(const std::string& name, int item, std::chrono::milliseconds limit = 10s) {
        return ItemOn(WaitFor(name, [item](const QImage& s) { return ItemOn(s) == item; }, limit));
    }
    void Click(Button b) { XdoTool({"mousemove", std::to_string(ButtonX(b)), std::to_string(kButtonY), "click", "1"}); }

    test::TempDir dir;
    test::TempDir config;
};

TEST_F(Presentation, PanelButtonsClicksAndKeysSteerTheShow) {
    // 8 seconds an item: long enough that "at once" shows apart from the next item by time, also on
    // a busy machine where a screenshot takes a second.
    Player player({BuildPresentation(dir, 8)});
    ASSERT_TRUE(player.Started());
    ASSERT_EQ(WaitForItem("start", 0), 0);

    // A 6-pixel move brings the panel; without a further move it goes after its 5 seconds.
    const auto moved = std::chrono::steady_clock::now();
    XdoTool({"mousemove", "306", "300"});
    ASSERT_TRUE(PanelShown(WaitFor("panel-shown", PanelShown)));
    EXPECT_FALSE(PanelShown(WaitFor("panel-hidden", [](const QImage& s) { return !PanelShown(s); }, 12s)));
    EXPECT_GE(std::chrono::steady_clock::now() - moved, 4900ms) << "the panel stays for its 5 seconds";

    // Pause: whatever shows now stays beyond the display time.
    XdoTool({"mousemove", "320", "320"});
    Click(kPause);
    std::this_thread::sleep_for(500ms);
    const int paused = ItemOn(Screenshot(OutputDir() + "/presentation-paused.png"));
    ASSERT_GE(paused, 0);
    std::this_thread::sleep_for(10s);
    EXPECT_EQ(ItemOn(Screenshot(OutputDir() + "/presentation-still-paused.png")), paused);

    // Next while paused shows exactly one further item.
    XdoTool({"mousemove", "330", "330"});
    Click(kNext);
    const int next = (paused + 1) % 3;
    EXPECT_EQ(WaitForItem("next", next), next);
    std::this_thread::sleep_for(9s);
    EXPECT_EQ(ItemOn(Screenshot(OutputDir() + "/presentation-next-stays.png")), next);

    // Step with Next to the first item, then Back goes to the last.
    for (int item = next; item != 0; item = (item + 1) % 3) {
        Click(kNext);
        ASSERT_EQ(WaitForItem("to-first", (item + 1) % 3), (item + 1) % 3);
    }
    Click(kBack);
    EXPECT_EQ(WaitForItem("back-to-last", 2), 2);
    Click(kBack);
    EXPECT_EQ(WaitForItem("back-again", 1), 1);

    // A click outside the panel shows the next item at once.
    XdoTool({"mousemove", "200", "200", "click", "1"});
    EXPECT_EQ(WaitForItem("click-outside", 2), 2);

    // Keys other than Escape and the other buttons do not end it.
    for (const char* key : {"a", "space", "Return", "F1", "F2"}) XdoTool({"key", key});
    XdoTool({"click", "3"});
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(player.Running());
    EXPECT_EQ(ItemOn(Screenshot(OutputDir() + "/presentation-keys.png")), 2);

    // Play resumes: the next item comes at once, then the show advances by itself.
    Click(kPlay);
    EXPECT_EQ(WaitForItem("play", 0, 5s), 0);
    XdoTool({"mousemove", "100", "100"});
    EXPECT_EQ(WaitForItem("resumed", 1, 15s), 1);

    // Close ends it.
    XdoTool({"mousemove", "120", "120"});
    Click(kClose);
    EXPECT_TRUE(player.WaitForExit(10s));
    EXPECT_EQ(player.ExitStatus(), 0);
}

TEST_F(Presentation, EscapeEndsIt) {
    Player player({BuildPresentation(dir, 30)});
    ASSERT_TRUE(player.Started());
    ASSERT_EQ(WaitForItem("escape-start", 0), 0);
    XdoTool({"key", "Escape"});
    EXPECT_TRUE(player.WaitForExit(10s));
    EXPECT_EQ(player.ExitStatus(), 0);
}

TEST_F(Presentation, WithoutAllowPresentationTheProgramEndsAtOnce) {
    Player player({BuildPresentation(dir, 30, false)});
    ASSERT_TRUE(player.Started());
    EXPECT_TRUE(player.WaitForExit(5s));
    EXPECT_EQ(player.ExitStatus(), 0);
    EXPECT_EQ(ItemOn(Screenshot(OutputDir() + "/presentation-not-allowed.png")), -1);
}

}  // namespace
}  // namespace qs
