// The start of a run on the real window (offscreen): black until a first item is drawn, whether
// there is no item at all or the first one fails, whatever the background colour.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <cstdlib>

#include "EngineFlags.h"
#include "Pump.h"
#include "TestFiles.h"
#include "display/Colors.h"
#include "host/LaunchMode.h"
#include "package/PackageBuilder.h"
#include "package/Store.h"
#include "platform/QtMainWindow.h"
#include "platform/QtSlideShow.h"
#include "platform/QtSurface.h"

namespace qs {
namespace {

constexpr uint32_t kBlack = 0xFF000000;

test::TempDir& Dir() {
    static test::TempDir dir;
    return dir;
}

// A green flat background; the items are given by each case.
PackageBuilder GreenBackground() {
    PackageBuilder b;
    b.Strings.Title = "Start";
    b.Header.DisplaySeconds = 30;
    b.Header.BackColor1 = ColorValue(0, 200, 0);
    b.Header.BackColor2 = b.Header.BackColor1;
    b.Header.BackStyle = 0;
    b.Header.ExitEsc = 1;
    b.Header.Mute = 1;
    b.Header.LogoTransparentColor = kNoColor;
    return b;
}

TEST(RunStart, TheScreenIsBlackUntilAFirstItemIsDrawn) {
    struct Case {
        const char* name;
        int items;  // 0: none; otherwise that many items whose data no decoder reads
    } cases[] = {{"no items", 0}, {"first item fails", 1}, {"both items fail", 2}};
    for (const Case& c : cases) {
        test::ClearTransitionFlags();
        PackageBuilder b = GreenBackground();
        ItemEntry broken;
        broken.Extension = ".jpg";
        for (int i = 0; i < c.items; ++i) b.AddImage(broken, test::NoiseBytes(64), Compression::Never);
        const std::string show = Dir().File(std::string(c.name) + ".show");
        b.WriteShow(show);
        QtMainWindow window(DecideLaunch(show, show, {"/s"}, nullptr), show, FileStore(Dir().File("config")));
        InstallSlideShow(window);
        window.Start();
        auto* screen = dynamic_cast<QtSurface*>(window.DisplayWidget());
        ASSERT_NE(screen, nullptr) << c.name;
        test::PumpFor(300);
        for (auto [x, y] : {std::pair{0, 0}, {screen->Width() / 2, screen->Height() / 2}, {screen->Width() - 1, 7}})
            EXPECT_EQ(screen->Pixels().Pixel(x, y), kBlack) << c.name << " at " << x << "," << y;
        window.close();
    }
}

// A window manager (or the host) resizing the saver's window: the item on the screen is composed
// again for the new size instead of leaving the surface blank.
TEST(RunStart, TheShowFollowsAResizeOfItsWindow) {
    test::ClearTransitionFlags();
    PackageBuilder b = GreenBackground();
    ItemEntry red;
    red.Extension = ".bmp";
    red.ItemSizeMode = 1;  // stretched over the screen
    b.AddImage(red, test::SolidBmp(16, 12, 0xE01010), Compression::Never);
    const std::string show = Dir().File("resize.show");
    b.WriteShow(show);
    QtMainWindow window(DecideLaunch(show, show, {"/s"}, nullptr), show, FileStore(Dir().File("config")));
    InstallSlideShow(window);
    window.Start();
    auto* screen = dynamic_cast<QtSurface*>(window.DisplayWidget());
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::PumpUntil([&] { return screen->Pixels().Pixel(5, 5) == 0xFFE01010u; }, 5000));
    // As a window manager that takes the window out of full screen and gives it another size.
    window.setWindowState(Qt::WindowNoState);
    window.resize(320, 200);
    test::PumpFor(300);
    ASSERT_EQ(screen->Width(), 320);
    ASSERT_EQ(screen->Height(), 200);
    for (auto [x, y] : {std::pair{0, 0}, {160, 100}, {319, 199}})
        EXPECT_EQ(screen->Pixels().Pixel(x, y), 0xFFE01010u) << x << "," << y;
    window.close();
}

}  // namespace
}  // namespace qs

int main(int argc, char** argv) {
    const std::string runtime = qs::Dir().File("runtime");
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
