// The companion windows offscreen: the dialog's banner strip and buttons, the exit window's layout
// and the about window's texts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "TestFiles.h"
#include "package/PackageBuilder.h"
#include "platform/QtMainWindow.h"
#include "ui/AboutWindow.h"
#include "ui/CfgBox.h"
#include "ui/ExitWindow.h"

namespace qs {
namespace {

std::vector<uint8_t> SolidBmpBytes(int w, int h, uint32_t rgb) { return test::SolidBmp(w, h, rgb); }

// Opens the settings dialog on a freshly written show. Open writes whatever builder_ holds at that
// moment, so a test sets its sections and strings first, and Find works only after Open has
// created the window.
class DialogBanner : public ::testing::Test {
protected:
    QtMainWindow& Open() {
        const std::string exe = dir_.File("show");
        builder_.Strings.Title = "Banner Show";
        builder_.WriteShow(exe);
        window_ = std::make_unique<QtMainWindow>(DecideLaunch("show", exe, {"/c"}, nullptr), exe,
                                                 FileStore(dir_.File("config")), std::make_unique<CfgBox>());
        window_->Start();
        return *window_;
    }
    template <class W>
    W* Find(const char* name) {
        W* w = window_->findChild<W*>(QString::fromLatin1(name));
        // This expectation records a failure but does not stop the test, so a missing widget still
        // comes back as null and the caller's next use of it would crash.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Members are destroyed in reverse order, so the window goes before the folder that holds its
    // show and settings.
    test::TempDir dir_;
    PackageBuilder builder_;
    std::unique_ptr<QtMainWindow> window_;
};

TEST_F(DialogBanner, ABannerPictureKeepsTheStripAboveTheTabs) {
    builder_.SetSection(Section::BannerPicture, SolidBmpBytes(400, 50, 0x8020A0));
    builder_.Strings.BannerLink = "http://example.com/b";
    builder_.Strings.WebsiteUrl = "www.example.com";
    Open();
    // The designed width is the least: the dialog grows where the system font needs room.
    EXPECT_GE(window_->width(), 513);
    EXPECT_EQ(window_->height(), 381 - 15);
    EXPECT_TRUE(Find<QWidget>("BannerPlaceHolderPanel")->isVisible());
    // The controls start 69 pixels down, below the strip. The next test takes the same 69 off the
    // height: 381 - 15 = 366 with the strip, 381 - 69 - 15 = 297 without it.
    EXPECT_EQ(Find<QWidget>("ConfigControlsPanel")->y(), 69);
    QLabel* banner = Find<QLabel>("imgBanner");
    ASSERT_FALSE(banner->pixmap().isNull());
    EXPECT_EQ(banner->pixmap().size(), QSize(400, 50));
    // The label keeps its 468 x 60 area although the picture is only 400 x 50, and the pixmap
    // above is not scaled up to fill it.
    EXPECT_EQ(banner->size(), QSize(468, 60));
    EXPECT_EQ(banner->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(Find<QPushButton>("btnWebsite")->isVisible());
    EXPECT_EQ(Find<QPushButton>("btnAbout")->text(), "About...");
    EXPECT_EQ(Find<QPushButton>("btnWebsite")->text(), "Website...");
}

TEST_F(DialogBanner, WithoutBannerOrWebsiteTheStripAndButtonGo) {
    // After the first line, each line maps a caption name to its translation. The dialog adds the
    // dots itself, so "Info" is expected as "Info...".
    builder_.Strings.TranslationTable = "Screen Saver\r\nAbout=Info\r\nWebsite=Web";
    Open();
    EXPECT_GE(window_->width(), 513);
    EXPECT_EQ(window_->height(), 381 - 69 - 15);
    EXPECT_FALSE(Find<QWidget>("BannerPlaceHolderPanel")->isVisible());
    EXPECT_FALSE(Find<QPushButton>("btnWebsite")->isVisible());
    EXPECT_EQ(Find<QPushButton>("btnAbout")->text(), "Info...");
    // The caption is translated even while the button is hidden, so the lookup must not depend on
    // visibility.
    EXPECT_EQ(Find<QPushButton>("btnWebsite")->text(), "Web...");
}

TEST(ExitWindowTest, TakesThePicturesSizeCentredWithTheCloseSymbolTopRight) {
    DecodedPicture picture{Bitmap32(600, 400), {600, 400}, false, std::nullopt};
    TExitWindow window(BannerImage(picture), "");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(window.size(), QSize(600, 400));
    EXPECT_EQ(window.pos(), QPoint((screen.width() - 600) / 2, (screen.height() - 400) / 2));
    // The symbol is 21 pixels square with a 9 pixel margin on the right, so its left edge is at
    // 600 - 9 - 21 = 570.
    EXPECT_EQ(window.CloseSymbol()->geometry(), QRect(600 - 9 - 21, 8, 21, 21));
    EXPECT_EQ(window.CloseSymbol()->toolTip(), "Close");
    EXPECT_EQ(window.Banner()->cursor().shape(), Qt::ArrowCursor) << "no link: the arrow";
    TExitWindow linked(BannerImage(picture), "http://example.com");
    EXPECT_EQ(linked.Banner()->cursor().shape(), Qt::PointingHandCursor);
}

TEST(AboutWindowTest, EachShowingTakesTheTextsThatAreSet) {
    // Package text is Windows-1252: 0xDC is a capital U with diaeresis.
    std::optional<CaptionTable> captions = CaptionTable::Build("Screen Saver\r\nAbout=\xDC" "ber\r\nClose=Zu");
    TAboutWindow about(captions);
    EXPECT_EQ(about.size(), QSize(354, 211));
    EXPECT_EQ(about.windowTitle(), QString(QChar(0xDC)) + "ber");
    EXPECT_EQ(about.findChild<QPushButton*>("btnClose")->text(), "Zu");
    const QString placeholder = about.TextLabel()->text();
    // With every text empty, the title falls back to the table's first line, the text label keeps
    // what it held before, and the link is hidden.
    about.FormShow({"", "", ""});
    EXPECT_EQ(about.TitleLabel()->text(), "Screen Saver");
    EXPECT_EQ(about.TextLabel()->text(), placeholder);
    // isVisibleTo asks whether the label would show if the window did, so the check does not need
    // the window on screen.
    EXPECT_FALSE(about.LinkLabel()->isVisibleTo(&about));

    // A second showing on the same window must replace the earlier state, including the hidden
    // link. The package's CR LF line break becomes a single LF in the label.
    about.FormShow({"Autumn Walk", "Leaves\r\nand light", "http://example.com"});
    EXPECT_EQ(about.TitleLabel()->text(), "Autumn Walk");
    EXPECT_EQ(about.TextLabel()->text(), "Leaves\nand light");
    EXPECT_TRUE(about.LinkLabel()->isVisibleTo(&about));
    EXPECT_EQ(about.LinkLabel()->text(), "http://example.com");
    // The width is bounded so that a long link cannot push the label past its space.
    EXPECT_LE(about.LinkLabel()->width(), 193);
}

}  // namespace
}  // namespace qs

int main(int argc, char** argv) {
    // The platform is chosen when QApplication is constructed, so the default has to be set before
    // it. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
