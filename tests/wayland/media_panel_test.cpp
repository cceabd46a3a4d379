// Video items and the presentation's control panel on Wayland, under a private headless sway with
// no X server: a clip plays in its panel of the layer surface (its frames change in screenshots of
// that rectangle, the rest stays the background), and in a presentation a pointer move over the
// layer surface brings the control panel, drawn into the show's own frame. Screenshots (grim) are
// kept in build/test-output/wayland/.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "HeadlessSway.h"
#include "TestFiles.h"
#include "display/Colors.h"
#include "show_support.h"

namespace qs {
namespace {

using namespace std::chrono_literals;
using e2e::Near;
using e2e::SolidJpeg;
using test::HeadlessSway;
using test::OutputRect;
using test::UserProcess;

constexpr QRgb kBackground = qRgb(0, 128, 64);
constexpr QRgb kSlides[] = {qRgb(200, 40, 40), qRgb(40, 60, 210), qRgb(230, 210, 40)};
// The main output's size; a 320 x 240 clip at its own size (mode 2) sits centred, one pixel larger.
constexpr int kWidth = 800, kHeight = 600;
const QRect kClipPanel((kWidth - 320) / 2, (kHeight - 240) / 2, 321, 241);
// The control panel: 193 x 41, centred, 20 pixels above the bottom.
const QRect kPresPanel((kWidth - 193) / 2, kHeight - 20 - 41, 193, 41);

std::string OutputDir() {
    const std::string dir = std::string(QS_TEST_OUTPUT_DIR) + "/wayland";
    std::filesystem::create_directories(dir);
    return dir;
}

PackageBuilder ShowBuilder(int seconds) {
    PackageBuilder b;
    b.Strings.Title = "Wayland Media";
    b.Strings.DefaultEffects = std::string(1, '\x01');
    PackageHeader& h = b.Header;
    h.DisplaySeconds = seconds;
    h.DisplayOrder = 0;
    h.EffectSpeed = 10;
    h.SizeMode = 0;
    h.BackColor1 = h.BackColor2 = ColorValue(qRed(kBackground), qGreen(kBackground), qBlue(kBackground));
    h.BackStyle = 0;
    h.Mute = 1;
    h.VideoSoundOff = 1;
    h.ExitMouseMove = h.ExitMouseButton = h.ExitKeyboard = false;
    h.ExitEsc = true;
    h.DisableTwoMonitors = 1;
    h.LogoTransparentColor = kNoColor;
    return b;
}

// A testsrc clip (moving pattern and counter, no sound) made by ffmpeg, MPEG-4 in AVI.
std::vector<uint8_t> TestClip(const test::TempDir& dir, int w, int h, double seconds) {
    const std::string path = dir.File("clip.avi");
    const test::ProcessResult r = test::RunProcess(
        {"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
         "testsrc=size=" + std::to_string(w) + "x" + std::to_string(h) + ":rate=25", "-t", std::to_string(seconds),
         "-c:v", "mpeg4", "-q:v", "3", "-y", path});
    if (r.status != 0) throw std::runtime_error("ffmpeg: " + r.err);
    return test::ReadFileBytes(path);
}

// The share of samples (every 6th pixel) of area near colour.
double Share(const QImage& s, const QRect& area, QRgb colour) {
    int hits = 0, total = 0;
    for (int y = area.top(); y <= area.bottom(); y += 6)
        for (int x = area.left(); x <= area.right(); x += 6, ++total) hits += Near(s.pixel(x, y), colour);
    return total ? static_cast<double>(hits) / total : 0;
}

// Samples of area that differ between two screenshots.
int Changed(const QImage& a, const QImage& b, const QRect& area) {
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); y += 4)
        for (int x = area.left(); x <= area.right(); x += 4) changed += a.pixel(x, y) != b.pixel(x, y);
    return changed;
}

class MediaOnWayland : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sway_ = new HeadlessSway({{kWidth, kHeight}});
        e2e::EnsureQtCore();
    }
    static void TearDownTestSuite() {
        delete sway_;
        sway_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(sway_->Ready()) << sway_->Error();
        const auto outputs = sway_->Outputs();
        ASSERT_FALSE(outputs.empty());
        main_ = outputs[0];
    }

    std::string WriteShow(PackageBuilder& b, const std::string& name) {
        const std::string path = sway_->SharedFile(name);
        b.WriteShow(path, std::string(QS_BIN_DIR) + "/quillsaver");
        sway_->Share(path);
        return path;
    }

    QImage Grab(const std::string& name = {}) const {
        QImage image;
        image.loadFromData(QByteArray::fromStdString(sway_->Grab(main_)), "PPM");
        image = image.convertToFormat(QImage::Format_RGB32);
        if (!name.empty() && !image.isNull()) image.save(QString::fromStdString(OutputDir() + "/" + name + ".png"));
        return image;
    }

    // Polls the main output until ok holds (or limit passes); the last screenshot, saved under name.
    QImage WaitFor(const std::string& name, const std::function<bool(const QImage&)>& ok,
                   std::chrono::milliseconds limit = 15s) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        QImage shot;
        do {
            shot = Grab();
            if (!shot.isNull() && ok(shot)) break;
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < end);
        if (!shot.isNull()) shot.save(QString::fromStdString(OutputDir() + "/" + name + ".png"));
        return shot;
    }

    // Moves a virtual pointer through the steps ("move X Y", "click") over the main output, the
    // only one: headless sway has no pointer of its own.
    bool Pointer(const std::vector<std::string>& steps) const {
        static const std::string tool = sway_->ShareProgram(std::string(QS_BIN_DIR) + "/qs_virtual_pointer");
        std::vector<std::string> args{tool, std::to_string(kWidth), std::to_string(kHeight)};
        args.insert(args.end(), steps.begin(), steps.end());
        const test::ProcessResult r = sway_->Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.status == 0;
    }

    static void EndShow(UserProcess& player) {
        player.Signal(SIGTERM);
        EXPECT_TRUE(player.WaitForExit(10s)) << "the show did not end";
        EXPECT_EQ(player.ExitStatus(), 0) << player.ErrorText();
    }

    // A presentation of the slides: the panel comes with a pointer move, Next and Close work.
    // Screenshots are named with tag in front.
    void RunPresentation(const std::string& tag);

    static HeadlessSway* sway_;
    OutputRect main_;
    test::TempDir dir_;
};

HeadlessSway* MediaOnWayland::sway_ = nullptr;

// The clip's frames are in its panel and change as it plays; around it the background stays.
TEST_F(MediaOnWayland, VideoPlaysInItsPanelOfTheLayerSurface) {
    PackageBuilder b = ShowBuilder(30);
    ItemEntry e;
    e.Extension = ".avi";
    e.ItemSizeMode = 2;
    b.AddImage(e, TestClip(dir_, 320, 240, 4), Compression::Never);
    UserProcess player = sway_->Spawn({WriteShow(b, "video-show"), "/s"});
    ASSERT_TRUE(player.Started());
    const QRect above(0, 0, kWidth, kClipPanel.top() - 2), below(0, kClipPanel.bottom() + 3, kWidth, 100);
    const auto playing = [&](const QImage& s) {
        return Share(s, above, kBackground) == 1.0 && Share(s, below, kBackground) == 1.0 &&
               Share(s, kClipPanel, kBackground) < 0.02 && Share(s, kClipPanel, qRgb(0, 0, 0)) < 0.5;
    };
    const QImage first = WaitFor("video-first", playing);
    ASSERT_TRUE(playing(first)) << "no clip in its panel over the background\n" << player.ErrorText();
    // Frames follow one another: the counter and the moving pattern change within the panel.
    const QImage later = WaitFor("video-later", [&](const QImage& s) { return Changed(first, s, kClipPanel) > 50; }, 5s);
    EXPECT_GT(Changed(first, later, kClipPanel), 50) << player.ErrorText();
    EXPECT_TRUE(player.Running()) << player.ErrorText();
    EndShow(player);
}

// The slide on the screen by two pixels far from the panel, or -1.
int SlideOn(const QImage& s) {
    for (int i = 0; i < 3; ++i)
        if (Near(s.pixel(100, 100), kSlides[i]) && Near(s.pixel(700, 300), kSlides[i])) return i;
    return -1;
}

// Whether the control panel covers its rectangle: its pixels differ from the slide around it.
bool PresPanelShown(const QImage& s) {
    const QRgb slide = s.pixel(100, 100);
    int differing = 0, total = 0;
    for (int y = kPresPanel.top() + 1; y < kPresPanel.bottom(); y += 3)
        for (int x = kPresPanel.left() + 1; x < kPresPanel.right(); x += 3, ++total)
            differing += !Near(s.pixel(x, y), slide);
    return differing > total * 9 / 10;
}

// The centre of a panel button: play, pause, back, next, close.
std::vector<std::string> ClickButton(int button) {
    return {"move", std::to_string(kPresPanel.left() + 8 + button * 36 + 16), std::to_string(kPresPanel.top() + 20),
            "click"};
}

// A presentation (a show named *.bin) on the layer surface: a pointer move brings the panel drawn
// into the show's frame, its buttons steer the show, and Close ends it.
void MediaOnWayland::RunPresentation(const std::string& tag) {
    PackageBuilder b = ShowBuilder(30);
    b.Header.AllowPresentation = true;
    for (QRgb colour : kSlides) {
        ItemEntry e;
        e.Extension = ".jpg";
        e.ItemSizeMode = 1;
        b.AddImage(e, SolidJpeg(64, 48, colour));
    }
    UserProcess player = sway_->Spawn({WriteShow(b, "slides.bin")});
    ASSERT_TRUE(player.Started());
    ASSERT_EQ(SlideOn(WaitFor(tag + "pres-start", [](const QImage& s) { return SlideOn(s) == 0; })), 0) << player.ErrorText();
    EXPECT_FALSE(PresPanelShown(Grab()));
    std::this_thread::sleep_for(600ms);  // input in the first half second after mapping is ignored

    // The first move places the pointer, the second (more than 5 pixels) brings the panel.
    ASSERT_TRUE(Pointer({"move", "300", "300", "move", "320", "320"}));
    const QImage shown = WaitFor(tag + "pres-panel-shown", PresPanelShown, 5s);
    ASSERT_TRUE(PresPanelShown(shown)) << player.ErrorText();
    EXPECT_EQ(SlideOn(shown), 0);

    // Next: the second slide at once, the panel still over it.
    ASSERT_TRUE(Pointer(ClickButton(3)));
    const QImage next = WaitFor(tag + "pres-next", [](const QImage& s) { return SlideOn(s) == 1 && PresPanelShown(s); }, 5s);
    EXPECT_EQ(SlideOn(next), 1);
    EXPECT_TRUE(PresPanelShown(next));

    // Close ends the presentation.
    ASSERT_TRUE(Pointer(ClickButton(4)));
    EXPECT_TRUE(player.WaitForExit(10s)) << "Close did not end it";
    EXPECT_EQ(player.ExitStatus(), 0) << player.ErrorText();
}

TEST_F(MediaOnWayland, PresentationPanelComesWithThePointerAndItsButtonsWork) { RunPresentation(""); }

// Pointer positions are in the compositor's layout: with the output away from (0, 0) the panel
// still comes, and a click still lands on the button under the pointer.
TEST_F(MediaOnWayland, PresentationPanelButtonsWorkWithTheOutputAwayFromTheOrigin) {
    const auto place = [this](const std::string& x, const std::string& y) {
        return sway_->Msg({"output", main_.name, "position", x, y}).status == 0;
    };
    ASSERT_TRUE(place("500", "300"));
    struct Restore {
        std::function<bool()> back;
        ~Restore() { back(); }
    } restore{[&place] { return place("0", "0"); }};
    const auto outputs = sway_->Outputs();
    ASSERT_FALSE(outputs.empty());
    main_ = outputs[0];
    ASSERT_EQ(main_.x, 500);
    ASSERT_EQ(main_.y, 300);
    RunPresentation("moved-");
}

// Application windows (xdg toplevels) of the process in sway's tree, with their sizes.
std::vector<QRect> WindowsOf(const HeadlessSway& sway, pid_t pid) {
    std::vector<QRect> found;
    std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
        if (node["pid"].toInt() == pid) {
            const QJsonObject r = node["rect"].toObject();
            found.emplace_back(r["x"].toInt(), r["y"].toInt(), r["width"].toInt(), r["height"].toInt());
        }
        for (const char* key : {"nodes", "floating_nodes"})
            for (const auto& child : node[key].toArray()) walk(child.toObject());
    };
    walk(QJsonDocument::fromJson(QByteArray::fromStdString(sway.Tree())).object());
    return found;
}

// The settings dialog (/c) is an ordinary window of Qt's Wayland platform, with no X server.
TEST_F(MediaOnWayland, SettingsDialogComesUpAsAnOrdinaryWaylandWindow) {
    PackageBuilder b = ShowBuilder(30);
    ItemEntry e;
    e.Extension = ".jpg";
    e.ItemSizeMode = 1;
    b.AddImage(e, SolidJpeg(64, 48, kSlides[0]));
    UserProcess player = sway_->Spawn({WriteShow(b, "dialog-show"), "/c"});
    ASSERT_TRUE(player.Started());
    std::vector<QRect> windows;
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (windows.empty() && player.Running() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(100ms);
        windows = WindowsOf(*sway_, player.Pid());
    }
    ASSERT_EQ(windows.size(), 1u) << player.ErrorText() << sway_->Tree();
    EXPECT_GT(windows[0].width(), 200);
    EXPECT_GT(windows[0].height(), 150);
    // Its pixels are on the output: neither sway's grey nor black where the window is.
    std::this_thread::sleep_for(500ms);
    const QImage shot = Grab("settings-dialog");
    const QPoint centre = windows[0].center();
    ASSERT_FALSE(shot.isNull());
    EXPECT_FALSE(Near(shot.pixel(centre), qRgb(0x3f, 0x3f, 0x3f), 2)) << "the dialog draws nothing";
    EndShow(player);
}

// F2 on Wayland: no root window to paint; GNOME's settings where the session is GNOME's, and on
// another desktop (sway here) one line that says where the file is. The show goes on either way.
TEST_F(MediaOnWayland, F2SetsTheWallpaperWhereTheDesktopHasASettingAndSaysSoElsewhere) {
    struct Case {
        const char* desktop;
        bool gnome;
    };
    for (const Case& c : {Case{"ubuntu:GNOME", true}, Case{"sway", false}}) {
        SCOPED_TRACE(c.desktop);
        // The compositor's user's own folders (the show writes only into folders its user owns).
        const std::string home = std::filesystem::path(sway_->RuntimeDir()).parent_path().string() + "/home";
        const std::string config = home + "/.config", data = home + "/.local/share";
        std::error_code ec;
        std::filesystem::remove_all(config, ec);
        std::filesystem::remove_all(data, ec);
        const std::vector<std::string> env{"XDG_CURRENT_DESKTOP=" + std::string(c.desktop), "GSETTINGS_BACKEND=keyfile"};
        PackageBuilder b = ShowBuilder(60);
        b.Header.ExitKeyboard = true;  // F2 is a key that would end the show
        ItemEntry e;
        e.Extension = ".jpg";
        e.ItemSizeMode = 1;
        b.AddImage(e, SolidJpeg(64, 48, kSlides[0]));
        UserProcess player = sway_->Spawn({WriteShow(b, "wallpaper-show"), "/s"}, env);
        ASSERT_TRUE(player.Started());
        ASSERT_EQ(SlideOn(WaitFor("wallpaper-start", [](const QImage& s) { return SlideOn(s) == 0; })), 0)
            << player.ErrorText();
        std::this_thread::sleep_for(600ms);  // input in the first half second after mapping is ignored
        ASSERT_TRUE(sway_->TypeKey("F2"));
        const std::string file = data + "/lumoquill/Screen Saver Wallpaper.bmp";
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(std::filesystem::exists(file)) << player.ErrorText();
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(player.Running()) << "F2 does not end the show\n" << player.ErrorText();
        const test::ProcessResult uri = test::RunProcess(
            {"gsettings", "get", "org.gnome.desktop.background", "picture-uri"},
            {"XDG_CONFIG_HOME=" + config, "GSETTINGS_BACKEND=keyfile"});
        const bool named = uri.out.find("Screen%20Saver%20Wallpaper.bmp") != std::string::npos;
        EXPECT_EQ(named, c.gnome) << uri.out;
        const bool said = player.ErrorText().find("gives no way to set it") != std::string::npos;
        EXPECT_EQ(said, !c.gnome) << player.ErrorText();
        EndShow(player);
    }
}

}  // namespace
}  // namespace qs
