// Package text is Windows-1252: its bytes 0x80-0x9F (euro sign, curly quotes, dashes) reach the
// window title and the dialog's translated captions as those characters, not as control codes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>

#include "TestFiles.h"
#include "package/PackageBuilder.h"
#include "platform/QtMainWindow.h"
#include "ui/CfgBox.h"

namespace qs {
namespace {

// Writes a show package whose title and translation table hold raw bytes from the upper half of
// the code page, starts a real QtMainWindow on it with "/c" and a CfgBox, and compares what the
// widgets show. Each case row pairs the bytes that go in with the UTF-8 text expected in the
// window title, on the close button and on the first tab.
struct PackageTextCase {
    const char* title;
    const char* table;
    const char* expectedTitle;
    const char* expectedClose;
    const char* expectedFirstTab;
};

class PackageTextTest : public ::testing::TestWithParam<PackageTextCase> {};

TEST_P(PackageTextTest, TitleAndCaptionsShowWindows1252Characters) {
    const PackageTextCase& c = GetParam();
    test::TempDir dir;
    PackageBuilder builder;
    builder.Strings.Title = c.title;
    builder.Strings.TranslationTable = c.table;
    std::string exe = dir.File("walk");
    builder.WriteShow(exe);
    QtMainWindow window(DecideLaunch("walk", exe, {"/c"}, nullptr), exe, FileStore(dir.File("config")),
                        std::make_unique<CfgBox>());
    window.Start();

    EXPECT_EQ(window.windowTitle(), QString::fromUtf8(c.expectedTitle));
    EXPECT_EQ(window.findChild<QPushButton*>(QStringLiteral("btnClose"))->text(), QString::fromUtf8(c.expectedClose));
    EXPECT_EQ(window.findChild<QTabWidget*>(QStringLiteral("PageControl"))->tabText(0),
              QString::fromUtf8(c.expectedFirstTab));
    window.close();
}

// A hex escape takes each hex digit that follows it, so the character after one must not be 0-9 or
// a-f: here W, Z, spaces and backslashes end them.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackageTextTest,
    ::testing::Values(
        PackageTextCase{"Price \x80 5", "", "Price \u20ac 5", "Close", "General"},
        PackageTextCase{"\x93Walk\x94 \x96 Autumn", "Screen Saver\r\nClose=\x93Zu\x94\r\nGeneral=Caf\xe9 \x97 \x85\r\n",
                        "\u201cWalk\u201d \u2013 Autumn", "\u201cZu\u201d", "Caf\u00e9 \u2014 \u2026"}));

}  // namespace
}  // namespace qs
