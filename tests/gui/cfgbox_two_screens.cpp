// The settings dialog on a machine with two screens (offscreen platform configured with two):
// the dual-monitor group shows, and its box is stored.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>

#include "TestFiles.h"
#include "TwoScreens.h"
#include "package/PackageBuilder.h"
#include "platform/QtMainWindow.h"
#include "ui/CfgBox.h"

namespace qs {
namespace {

// The folder is made on first use. main makes that use before the application exists, when it
// hands the path to ConfigureTwoScreens; the test then keeps its show and its settings store in
// the same folder.
test::TempDir& Dir() {
    static test::TempDir dir;
    return dir;
}

TEST(CfgBoxTwoScreens, DualMonitorGroupShowsAndIsStored) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    PackageBuilder b;
    b.Strings.Title = "Two Screens";
    const std::string exe = Dir().File("show");
    b.WriteShow(exe);
    FileStore store(Dir().File("config"));
    QtMainWindow window(DecideLaunch("show", exe, {"/c"}, nullptr), exe, store, std::make_unique<CfgBox>());
    window.Start();
    auto* group = window.findChild<QGroupBox*>("gbDualMonitor");
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(group->isHidden());
    auto* box = window.findChild<QCheckBox*>("cbDisableDualMonitor");
    EXPECT_FALSE(box->isChecked());
    box->click();
    window.close();
    // The last part of the key is the title given to the package above, so the two must change
    // together. The lookup waits until the click and the close are done.
    auto key = store.ReadKey("\\Software\\Lumoquill\\Two Screens");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->Find("DisableTwoMonitors")->Dword, 1u);
}

}  // namespace
}  // namespace qs

int main(int argc, char** argv) {
    // Qt picks and sets up its platform while QApplication is constructed, so the two screens must
    // be configured first.
    qs::test::ConfigureTwoScreens(qs::Dir().Path(), 800, 600);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
