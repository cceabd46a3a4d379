// The running show on two monitors (offscreen platform with two screens): the first picture goes
// to both at once, then picture items alternate between the second and the first monitor.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>

#include "EngineFlags.h"
#include "Pump.h"
#include "TestFiles.h"
#include "TwoScreens.h"
#include "host/LaunchMode.h"
#include "package/PackageBuilder.h"
#include "package/Store.h"
#include "platform/QtMainWindow.h"
#include "platform/QtSlideShow.h"
#include "platform/QtSurface.h"

namespace qs {
namespace {

constexpr uint32_t kRed = 0xFFE01010;
constexpr uint32_t kGreen = 0xFF10C010;
constexpr uint32_t kBlue = 0xFF1010E0;

test::TempDir& Dir() {
    static test::TempDir dir;
    return dir;
}

// Two 640 x 480 screens side by side and a private runtime folder; set before the application
// exists (main below).
void ConfigureTwoScreens() {
    test::ConfigureTwoScreens(Dir().Path(), 640, 480);
    const std::string runtime = Dir().File("runtime");
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

// Items change every second; a transition is fast unless `effectSpeed` says otherwise.
PackageBuilder ShowBuilder(int effectSpeed = 10) {
    PackageBuilder b;
    b.Strings.Title = "Dual";
    b.Strings.DefaultEffects = std::string(1, '\x01');
    b.Header.DisplaySeconds = 1;
    b.Header.EffectSpeed = effectSpeed;
    b.Header.SizeMode = 1;
    b.Header.ExitEsc = 1;
    b.Header.Mute = 1;
    b.Header.LogoTransparentColor = kNoColor;
    return b;
}

void AddPictures(PackageBuilder& b, std::initializer_list<uint32_t> colours) {
    ItemEntry entry;
    entry.Extension = ".bmp";
    for (uint32_t c : colours) b.AddImage(entry, test::SolidBmp(64, 48, c & 0xFFFFFF), Compression::Never);
}

std::string BuildShow(bool disableTwoMonitors, bool exitOnMouseMove = false) {
    PackageBuilder b = ShowBuilder();
    b.Header.ExitMouseMove = exitOnMouseMove;
    b.Header.DisableTwoMonitors = disableTwoMonitors;
    AddPictures(b, {kRed, kGreen, kBlue});
    const std::string path =
        Dir().File(std::string(disableTwoMonitors ? "single" : "dual") + (exitOnMouseMove ? "-mouse" : "") + ".show");
    b.WriteShow(path);
    return path;
}

QtSurface* SecondMonitorSurface(const QWidget& mainWindow) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == &mainWindow || !top->isVisible()) continue;
        for (QWidget* child : top->findChildren<QWidget*>())
            if (auto* surface = dynamic_cast<QtSurface*>(child)) return surface;
    }
    return nullptr;
}

uint32_t Centre(const QtSurface& s) { return s.Pixels().Pixel(s.Width() / 2, s.Height() / 2); }

// Long enough for an item change (every second) on a busy machine.
constexpr int kItemWaitMs = 15000;

// One show per process is the rule: each test first clears the stop flags the previous test's
// show left set.
TEST(RunLoopDualMonitor, PictureItemsAlternateBetweenTheMonitors) {
    test::ClearTransitionFlags();
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    const std::string show = BuildShow(false);
    QtMainWindow window(DecideLaunch(show, show, {"/s"}, nullptr), show, FileStore(Dir().File("config")));
    InstallSlideShow(window);
    window.Start();
    auto* primary = dynamic_cast<QtSurface*>(window.DisplayWidget());
    ASSERT_NE(primary, nullptr);
    QtSurface* second = SecondMonitorSurface(window);
    ASSERT_NE(second, nullptr) << "no window over the second monitor";
    EXPECT_EQ(second->window()->geometry(), QRect(640, 0, 640, 480));

    // The first picture is shown at once on both.
    EXPECT_EQ(Centre(*primary), kRed);
    EXPECT_EQ(Centre(*second), kRed);
    // The second item arrives on the second monitor; the first keeps its picture.
    ASSERT_TRUE(test::PumpUntil([&] { return Centre(*second) == kGreen; }, kItemWaitMs));
    EXPECT_EQ(Centre(*primary), kRed);
    // The third goes back to the first monitor.
    ASSERT_TRUE(test::PumpUntil([&] { return Centre(*primary) == kBlue; }, kItemWaitMs));
    EXPECT_EQ(Centre(*second), kGreen);
    window.close();
}

TEST(RunLoopDualMonitor, DisabledSecondMonitorKeepsTheShowOnOne) {
    test::ClearTransitionFlags();
    const std::string show = BuildShow(true);
    QtMainWindow window(DecideLaunch(show, show, {"/s"}, nullptr), show, FileStore(Dir().File("config")));
    InstallSlideShow(window);
    window.Start();
    auto* primary = dynamic_cast<QtSurface*>(window.DisplayWidget());
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(SecondMonitorSurface(window), nullptr);
    EXPECT_EQ(Centre(*primary), kRed);
    ASSERT_TRUE(test::PumpUntil([&] { return Centre(*primary) == kGreen; }, kItemWaitMs));
    window.close();
}

// A video item that cannot play keeps the show's "next picture at once": the picture after it is
// shown directly, which on two monitors paints it on both.
TEST(RunLoopDualMonitor, PictureAfterAFailedFirstVideoComesAtOnceOnBoth) {
    test::ClearTransitionFlags();
    PackageBuilder b = ShowBuilder(1);  // a slow transition, so a picture that came by one shows it
    ItemEntry clip;
    clip.Extension = ".avi";
    b.AddImage(clip, test::NoiseBytes(64), Compression::Never);
    AddPictures(b, {kRed, kGreen});
    const std::string show = Dir().File("video-first.show");
    b.WriteShow(show);

    QtMainWindow window(DecideLaunch(show, show, {"/s"}, nullptr), show, FileStore(Dir().File("config-video")));
    InstallSlideShow(window);
    window.Start();
    auto* primary = dynamic_cast<QtSurface*>(window.DisplayWidget());
    QtSurface* second = SecondMonitorSurface(window);
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(test::PumpUntil([&] { return Centre(*primary) == kRed; }, kItemWaitMs));
    EXPECT_EQ(Centre(*second), kRed) << "the picture after the failed video came by a transition";
    window.close();
}

// Input over the second monitor's window ends the show as it would over the main window.
TEST(RunLoopDualMonitor, InputOverTheSecondMonitorEndsTheShow) {
    struct Case {
        const char* name;
        bool exitOnMouseMove;
        std::function<void(QWindow*)> send;
    };
    const Case cases[] = {
        {"Escape", false,
         [](QWindow* w) {
             QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(w, &press);
         }},
        {"mouse move", true,
         [](QWindow* w) {
             for (int x : {100, 160}) {
                 QMouseEvent move(QEvent::MouseMove, QPointF(x, 100), QPointF(640 + x, 100), Qt::NoButton,
                                  Qt::NoButton, Qt::NoModifier);
                 QCoreApplication::sendEvent(w, &move);
             }
         }},
    };
    for (const Case& c : cases) {
        test::ClearTransitionFlags();
        const std::string show = BuildShow(false, c.exitOnMouseMove);
        QtMainWindow window(DecideLaunch(show, show, {"/s"}, nullptr), show,
                            FileStore(Dir().File(std::string("config-") + c.name)));
        InstallSlideShow(window);
        window.Start();
        QtSurface* second = SecondMonitorSurface(window);
        ASSERT_NE(second, nullptr) << c.name;
        ASSERT_NE(second->window()->windowHandle(), nullptr) << c.name;
        c.send(second->window()->windowHandle());
        EXPECT_TRUE(test::PumpUntil([&] { return !window.isVisible(); }, 3000)) << c.name << " over the second monitor";
        window.close();
    }
}

}  // namespace
}  // namespace qs

// The application lives on main's stack, so it goes before the statics it relies on.
int main(int argc, char** argv) {
    qs::ConfigureTwoScreens();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
