// Animated GIF and video items end to end under Xvfb: shows built around the real player, the
// screen read back while the GIF animates and the clip (made by ffmpeg) plays in its panel.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QRect>
#include <cstdlib>
#include <string>
#include <vector>

#include "GifFiles.h"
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
constexpr QRgb kBackground = qRgb(90, 40, 110);
constexpr QRgb kWhite = qRgb(255, 255, 255);
// The GIF's frames paint their left half in these colours, one per frame.
const std::vector<uint32_t> kFrameColours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};

struct ShowOptions {
    int seconds = 30;
    bool exitMouseMove = false;
};

PackageBuilder ShowBuilder(const ShowOptions& o) {
    PackageBuilder b;
    b.Strings.Title = "Media E2E";
    b.Strings.DefaultEffects = std::string(1, '\x01');
    PackageHeader& h = b.Header;
    h.DisplaySeconds = o.seconds;
    h.EffectSpeed = 10;
    h.SizeMode = 2;
    h.BackColor1 = ColorValue(qRed(kBackground), qGreen(kBackground), qBlue(kBackground));
    h.BackColor2 = h.BackColor1;
    h.BackStyle = 0;
    h.Mute = 1;
    h.VideoSoundOff = 1;
    h.ExitMouseMove = o.exitMouseMove;
    h.ExitEsc = 1;
    h.DisableTwoMonitors = 1;
    h.LogoTransparentColor = kNoColor;
    return b;
}

std::string WriteShow(PackageBuilder& b, const test::TempDir& dir, const std::string& name) {
    const std::string show = dir.File(name);
    b.WriteShow(show, std::string(QS_BIN_DIR) + "/quillsaver");
    return show;
}

void AddPicture(PackageBuilder& b, QRgb colour, int32_t itemSeconds = 0) {
    ItemEntry e;
    e.Extension = ".jpg";
    e.ItemSizeMode = 1;
    e.ItemSeconds = itemSeconds;
    b.AddImage(e, SolidJpeg(320, 240, colour));
}

// A testsrc clip of w x h by ffmpeg (moving pattern and counter, no sound), MPEG-4 in AVI.
std::vector<uint8_t> TestClip(const test::TempDir& dir, int w, int h, double seconds) {
    const std::string path = dir.File("clip-" + std::to_string(w) + ".avi");
    const test::ProcessResult r =
        test::RunProcess({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                          "testsrc=size=" + std::to_string(w) + "x" + std::to_string(h) + ":rate=25", "-t",
                          std::to_string(seconds), "-c:v", "mpeg4", "-q:v", "3", "-y", path});
    if (r.status != 0) throw std::runtime_error("ffmpeg: " + r.err);
    return test::ReadFileBytes(path);
}

void AddVideo(PackageBuilder& b, std::vector<uint8_t> clip, int32_t mode) {
    ItemEntry e;
    e.Extension = ".avi";
    e.ItemSizeMode = mode;
    b.AddImage(e, clip, Compression::Never);
}

// Samples (every 8th pixel) of area that show the background.
double BackgroundShare(const QImage& s, const QRect& area) {
    int bg = 0, total = 0;
    for (int y = area.top(); y <= area.bottom(); y += 8)
        for (int x = area.left(); x <= area.right(); x += 8, ++total) bg += Near(s.pixel(x, y), kBackground);
    return total ? static_cast<double>(bg) / total : 0;
}

// Samples (every 8th pixel) of area that are black.
double BlackShare(const QImage& s, const QRect& area) {
    int black = 0, total = 0;
    for (int y = area.top(); y <= area.bottom(); y += 8)
        for (int x = area.left(); x <= area.right(); x += 8, ++total) black += Near(s.pixel(x, y), qRgb(0, 0, 0));
    return total ? static_cast<double>(black) / total : 0;
}

// The clip shows in the panel (its colourful frames, no background, not the panel's black) and the
// rest of the screen is the background.
bool VideoShown(const QImage& s, const QRect& panel) {
    if (BackgroundShare(s, panel) > 0.02 || BlackShare(s, panel) > 0.5) return false;
    const QRect screen(0, 0, s.width(), s.height());
    const QRect around[] = {{0, 0, screen.width(), panel.top() - 4},
                            {0, panel.bottom() + 5, screen.width(), screen.height() - panel.bottom() - 5},
                            {0, panel.top(), panel.left() - 4, panel.height()},
                            {panel.right() + 5, panel.top(), screen.width() - panel.right() - 5, panel.height()}};
    for (const QRect& r : around)
        if (!r.isEmpty() && BackgroundShare(s, r) < 1.0) return false;
    return true;
}

// Samples of area that differ between two screenshots.
int Changed(const QImage& a, const QImage& b, const QRect& area) {
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); y += 4)
        for (int x = area.left(); x <= area.right(); x += 4) changed += a.pixel(x, y) != b.pixel(x, y);
    return changed;
}

class MediaItems : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        XdoTool({"mousemove", "500", "400"});
    }
    std::string Shot(const std::string& name) const { return OutputDir() + "/media-" + name + ".png"; }
    // Waits until the clip plays in `panel`; returns the screenshot that shows it.
    QImage WaitForVideo(const std::string& name, const QRect& panel) {
        return WaitForScreen(Shot(name), [&](const QImage& s) { return VideoShown(s, panel); }, 30s);
    }
    static void ExpectNoTempFiles() { EXPECT_THAT(test::LeftoverTempFiles(), ::testing::IsEmpty()); }

    test::TempDir dir;
    test::TempDir config;
};

// A 200 x 150 GIF of 4 frames (250 ms each, looping) unscaled and centred at (412, 309): the left
// half changes colour every frame, the right half stays white. Screenshots see the left half take
// the frames' colours while the right half and everything around stay as they were.
TEST_F(MediaItems, AnimatedGifChangesOnlyWhereItsFramesDiffer) {
    test::AnimatedGifPlan gif;
    gif.ScreenWidth = 200;
    gif.ScreenHeight = 150;
    gif.Palette = kFrameColours;
    gif.Palette.push_back(0xFFFFFF);
    gif.Loops = true;
    for (uint8_t k = 0; k < 4; ++k) {
        test::GifFramePlan f = test::GifFramePlan::Solid(0, 0, 200, 150, 4);
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 100; ++x) f.Indices[static_cast<size_t>(y) * 200 + x] = k;
        f.DelayCs = 25;
        gif.Frames.push_back(f);
    }
    PackageBuilder b = ShowBuilder({});
    ItemEntry e;
    e.Extension = ".gif";
    e.ItemSizeMode = 2;
    b.AddImage(e, test::EncodeAnimatedGif(gif));
    Player player({WriteShow(b, dir, "gif-show"), "/s"});
    ASSERT_TRUE(player.Started());

    const QRect placement(412, 309, 200, 150);
    const QPoint left(placement.left() + 50, placement.top() + 75), right(placement.left() + 150, placement.top() + 75);
    const QImage first = WaitForScreen(
        Shot("gif-first"), [&](const QImage& s) { return Near(s.pixel(right), kWhite, 4); }, 15s);
    ASSERT_TRUE(Near(first.pixel(right), kWhite, 4)) << "the GIF did not come up";
    std::vector<bool> seen(kFrameColours.size(), false);
    for (int shot = 0; shot < 40 && std::count(seen.begin(), seen.end(), true) < 3; ++shot) {
        const QImage s = Screenshot(Shot("gif-frame"));
        ASSERT_FALSE(s.isNull());
        for (size_t k = 0; k < kFrameColours.size(); ++k)
            if (Near(s.pixel(left), 0xFF000000u | kFrameColours[k], 4)) seen[k] = true;
        // Nothing changes outside the frames' left half.
        QImage outside = s.copy(), before = first.copy();
        for (QImage* img : {&outside, &before})
            for (int y = placement.top(); y <= placement.bottom(); ++y)
                for (int x = placement.left(); x < placement.left() + 100; ++x) img->setPixel(x, y, 0);
        ASSERT_EQ(Changed(outside, before, QRect(0, 0, 1024, 768)), 0) << "shot " << shot;
        std::this_thread::sleep_for(90ms);
    }
    EXPECT_GE(std::count(seen.begin(), seen.end(), true), 3) << "the frames' colours did not come by";
    player.Terminate();
    EXPECT_TRUE(player.WaitForExit(10s));
    ExpectNoTempFiles();
}

// Picture, 2-second clip, picture: the clip plays in its mode-2 panel (321 x 241 centred at
// (352, 264)) over the background, its frames change, and the next picture follows its end long
// before the display time (30 s) would bring it.
TEST_F(MediaItems, VideoPlaysInItsPanelAndTheNextItemFollowsItsEnd) {
    PackageBuilder b = ShowBuilder({});
    AddPicture(b, kRed, 2);
    AddVideo(b, TestClip(dir, 320, 240, 2), 2);
    AddPicture(b, kBlue);
    Player player({WriteShow(b, dir, "video-show"), "/s"});
    ASSERT_TRUE(player.Started());

    const QRect panel(352, 264, 321, 241);
    // First the red picture, shown at once over the whole screen.
    ASSERT_TRUE(Near(WaitForScreen(
                         Shot("video-first"), [](const QImage& s) { return Near(s.pixel(512, 384), kRed); }, 15s)
                         .pixel(512, 384),
                     kRed));
    // Then the clip in its panel, with the background (and no logo) around it.
    const QImage playing = WaitForVideo("video-playing", panel);
    ASSERT_TRUE(VideoShown(playing, panel)) << "no clip in the panel";
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(300ms);
    const QImage later = Screenshot(Shot("video-later"));
    EXPECT_GT(Changed(playing, later, panel), 20) << "the clip's frames do not change";

    const QImage next = WaitForScreen(
        Shot("video-next"), [](const QImage& s) { return Near(s.pixel(512, 384), kBlue); }, 15s);
    EXPECT_TRUE(Near(next.pixel(512, 384), kBlue)) << "the next item did not follow the clip";
    EXPECT_LT(std::chrono::steady_clock::now() - started, 12s);
    EXPECT_TRUE(player.Running());
    player.Terminate();
    EXPECT_TRUE(player.WaitForExit(10s));
    ExpectNoTempFiles();
}

// A clip as the only item plays again and again: 4 s after a 1-second clip started its frames
// still change.
TEST_F(MediaItems, TheOnlyVideoItemLoops) {
    PackageBuilder b = ShowBuilder({});
    AddVideo(b, TestClip(dir, 320, 240, 1), 2);
    Player player({WriteShow(b, dir, "loop-show"), "/s"});
    ASSERT_TRUE(player.Started());
    const QRect panel(352, 264, 321, 241);
    ASSERT_TRUE(VideoShown(WaitForVideo("loop-start", panel), panel));
    std::this_thread::sleep_for(4s);
    const QImage a = Screenshot(Shot("loop-a"));
    std::this_thread::sleep_for(300ms);
    const QImage b2 = Screenshot(Shot("loop-b"));
    EXPECT_GT(Changed(a, b2, panel), 20) << "the clip stopped after its end";
    EXPECT_TRUE(VideoShown(b2, panel));
    player.Terminate();
    EXPECT_TRUE(player.WaitForExit(10s));
    ExpectNoTempFiles();
}

// The pointer rests over the playing clip's panel: a 6-pixel move there ends the saver, as it
// would over the picture; SIGTERM during a clip closes in order and leaves no temporary file.
TEST_F(MediaItems, InputOverTheVideoAndTerminationDuringIt) {
    for (const bool byMouse : {true, false}) {
        SCOPED_TRACE(byMouse ? "mouse" : "SIGTERM");
        XdoTool({"mousemove", "500", "400"});  // inside the panel
        PackageBuilder b = ShowBuilder({.exitMouseMove = true});
        AddVideo(b, TestClip(dir, 320, 240, 2), 2);
        Player player({WriteShow(b, dir, "input-show"), "/s"});
        ASSERT_TRUE(player.Started());
        const QRect panel(352, 264, 321, 241);
        ASSERT_TRUE(VideoShown(WaitForVideo("input-start", panel), panel));
        std::this_thread::sleep_for(300ms);
        if (byMouse) {
            XdoTool({"mousemove", "505", "405"});  // 5 pixels on both axes keep it
            std::this_thread::sleep_for(700ms);
            EXPECT_TRUE(player.Running());
            XdoTool({"mousemove", "506", "400"});
        } else {
            player.Terminate();
        }
        EXPECT_TRUE(player.WaitForExit(10s));
        EXPECT_EQ(player.ExitStatus(), 0);
        ExpectNoTempFiles();
    }
}

// A clip exactly as large as the 1024 x 768 screen in mode 2 fits: its panel of 1025 x 769 at
// (0, 0) covers the whole screen.
TEST_F(MediaItems, AClipAsLargeAsTheScreenCoversIt) {
    PackageBuilder b = ShowBuilder({});
    AddVideo(b, TestClip(dir, 1024, 768, 2), 2);
    Player player({WriteShow(b, dir, "full-show"), "/s"});
    ASSERT_TRUE(player.Started());
    const QImage s = WaitForVideo("full", QRect(0, 0, 1024, 768));
    EXPECT_TRUE(VideoShown(s, QRect(0, 0, 1024, 768)));
    player.Terminate();
    EXPECT_TRUE(player.WaitForExit(10s));
    ExpectNoTempFiles();
}

}  // namespace
}  // namespace qs
