// The settings dialog inside the real main window (offscreen): filled from a built show and the
// per-user store, relabelled by the package's translation table, its rules, and what closing stores.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <filesystem>

#include "TestFiles.h"
#include "package/PackageBuilder.h"
#include "platform/QtMainWindow.h"
#include "ui/CfgBox.h"

namespace qs {
namespace {

// Runs the settings dialog from a package and a stored key through to the values it writes back. A
// test first changes builder_ or seeds the key through Store(), because Open() writes the show and
// starts the window from both. It then works controls looked up by object name, and CloseAndRead()
// closes the window and reads the key again. Show and store lie in one temporary folder, so a
// second Open() within a test finds what the first close stored. The key ends in the show's title,
// so a test that rebuilds the package sets that title again.
const std::string kKey = "\\Software\\Lumoquill\\Autumn Walk";

// GoogleTest makes a new fixture for each test, so no test sees the folder, package or window of
// another.
class CfgBoxTest : public ::testing::Test {
protected:
    // Several tests expect these values back: 12 seconds and effect speed 7 show that a value
    // missing from the store comes from the package.
    void SetUp() override {
        builder_.Strings.Title = "Autumn Walk";
        builder_.Header.DisplaySeconds = 12;
        builder_.Header.EffectSpeed = 7;
        builder_.Header.ExitMouseMove = 1;
        builder_.Header.AllowOwnPlaylist = 1;
        builder_.AddMelody(".mid", std::vector<uint8_t>(16, 1));
        builder_.AddMelody(".mid", std::vector<uint8_t>(16, 2));
    }
    // Each call makes a new FileStore on the same folder. Seeding, the window and reading back
    // therefore have separate objects and meet in that folder.
    FileStore Store() { return FileStore(dir_.File("config")); }

    // Opens the dialog as "/c" does.
    QtMainWindow& Open() {
        std::string exe = dir_.File("walk");
        builder_.WriteShow(exe);
        // The new window is complete before the assignment destroys an earlier one, so on a second
        // Open() both exist for a moment. Start() follows only when the old one is gone.
        window_ = std::make_unique<QtMainWindow>(DecideLaunch("walk", exe, {"/c"}, nullptr), exe, Store(),
                                                 std::make_unique<CfgBox>());
        window_->Start();
        return *window_;
    }
    template <class W>
    W* Find(const char* name) {
        // findChild matches the class as well as the object name, so a control of another type
        // also comes back as null. The check is an EXPECT because an ASSERT cannot be used in a
        // function that returns a value.
        W* w = window_->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    StoreKey CloseAndRead() {
        // Closing is what makes the dialog store its values, so the key is read only afterwards. A
        // missing key fails the test and gives an empty one.
        window_->close();
        auto key = Store().ReadKey(kKey);
        EXPECT_TRUE(key);
        return key.value_or(StoreKey{});
    }

    test::TempDir dir_;
    PackageBuilder builder_;
    // Declared last, so it is destroyed first, while the folder and the package still exist.
    std::unique_ptr<QtMainWindow> window_;
};

TEST_F(CfgBoxTest, EmptyTranslationTableKeepsEnglish) {
    Open();
    EXPECT_EQ(Find<QPushButton>("btnClose")->text(), "Close");
    EXPECT_EQ(Find<QRadioButton>("rbSizeResize")->text(), "&Resize to fit screen *");
    EXPECT_EQ(Find<QGroupBox>("gbOrder")->title(), "Item Order");
    EXPECT_EQ(Find<QTabWidget>("PageControl")->tabText(0), "General");
    EXPECT_EQ(window_->windowTitle(), "Autumn Walk");
}

TEST_F(CfgBoxTest, TranslationTableRelabelsControls) {
    // Only the lines below the plain "Screen Saver" header count. #13 in a translation becomes a
    // line break, and the entry for "&Resize to fit screen" is found although the button's caption
    // ends in " *": the star is added after the translation.
    builder_.Strings.TranslationTable =
        "[Screen Saver]\r\nItem Order=Bracketed header must not count\r\n"
        "Other Window\r\nGeneral=Other header must not count\r\n"
        "Screen Saver\r\n"
        "Close=Schlie#13ssen\r\n"
        "&Resize to fit screen=&Anpassen\r\n"
        "General=Allgemein\r\n"
        "Dual Monitor Support=Never translated\r\n"
        "Slide From Left=Never translated either\r\n"
        "seconds=<b>Sekunden</b>\r\n";
    Open();
    EXPECT_EQ(Find<QPushButton>("btnClose")->text(), "Schlie\nssen");
    EXPECT_EQ(Find<QRadioButton>("rbSizeResize")->text(), "&Anpassen *");
    EXPECT_EQ(Find<QGroupBox>("gbOrder")->title(), "Item Order");
    EXPECT_EQ(Find<QTabWidget>("PageControl")->tabText(0), "Allgemein");
    // One entry relabels every control checked here with that English text: the first tab and this
    // group both read "General" before.
    EXPECT_EQ(Find<QGroupBox>("GroupBox10")->title(), "Allgemein");
    EXPECT_EQ(Find<QGroupBox>("gbDualMonitor")->title(), "Dual Monitor Support");
    EXPECT_EQ(Find<QListWidget>("lbEffects")->item(4)->text(), "Slide From Left");
    EXPECT_EQ(Find<QLabel>("Label13")->text(), "<b>Sekunden</b>");
    EXPECT_EQ(Find<QLabel>("Label13")->textFormat(), Qt::PlainText) << "package text is never rich text";
    EXPECT_EQ(window_->windowTitle(), "Autumn Walk");
}

TEST_F(CfgBoxTest, StoredValuesShowAndEveryCloseStoresAllSixteen) {
    // Four values are seeded and the rest is left to the package. Seconds lies above the dialog's
    // limit and effect 5 is listed twice, to see both put right.
    Store().UpdateKey(kKey, [](StoreKey& k) {
        k.Set("Stretch", StoreValue::FromDword(3));
        k.Set("Seconds", StoreValue::FromDword(120));
        k.Set("DisplayOrder", StoreValue::FromDword(2));
        k.Set("Effect", StoreValue::FromSz("\x05\x05\x16"));
    });
    Open();
    // Stretch holds size and position in one number: 3 means unscaled at a random position.
    EXPECT_TRUE(Find<QRadioButton>("rbSizeNone")->isChecked());
    EXPECT_TRUE(Find<QRadioButton>("rbPosRandom")->isChecked());
    EXPECT_TRUE(Find<QGroupBox>("gbPosition")->isEnabled());
    // The stored 120 is cut to 60, and the close below stores that 60.
    EXPECT_EQ(Find<QSpinBox>("edSeconds")->value(), 60);
    EXPECT_TRUE(Find<QRadioButton>("rbMixed")->isChecked());
    // The bytes 5, 5, 22 check two effects, and they are stored back as 5, 22.
    EXPECT_EQ(static_cast<CfgBox*>(window_->CfgBox())->CheckedEffects(), 2);

    // With Resize chosen the position no longer matters: its group is disabled and Stretch becomes
    // 0.
    Find<QRadioButton>("rbSizeResize")->click();
    EXPECT_FALSE(Find<QGroupBox>("gbPosition")->isEnabled());
    StoreKey key = CloseAndRead();
    EXPECT_EQ(key.Values().size(), 16u);
    EXPECT_EQ(key.Find("Stretch")->Dword, 0u);
    EXPECT_EQ(key.Find("Seconds")->Dword, 60u);
    EXPECT_EQ(key.Find("DisplayOrder")->Dword, 2u);
    EXPECT_EQ(key.Find("Effect")->Sz, "\x05\x16");
    EXPECT_EQ(key.Find("EffectSpeed")->Dword, 7u);
}

TEST_F(CfgBoxTest, AnOrderOutsideTheButtonsIsStoredBackUntilAButtonIsChosen) {
    // No button stands for 7. The dialog shows Sequential instead but must not overwrite the
    // number merely by being opened and closed.
    Store().UpdateKey(kKey, [](StoreKey& k) { k.Set("DisplayOrder", StoreValue::FromDword(7)); });
    Open();
    EXPECT_TRUE(Find<QRadioButton>("rbSequential")->isChecked());
    EXPECT_EQ(CloseAndRead().Find("DisplayOrder")->Dword, 7u);

    // This window reads the 7 that the first close stored. Sequential is already checked for it,
    // so clicking that alone would change nothing; going by way of Random makes it a real choice,
    // stored as 0.
    Open();
    Find<QRadioButton>("rbRandom")->click();
    Find<QRadioButton>("rbSequential")->click();
    EXPECT_EQ(CloseAndRead().Find("DisplayOrder")->Dword, 0u);
}

TEST_F(CfgBoxTest, SelectAllStoresEveryEffectInOrder) {
    Open();
    Find<QPushButton>("btnSelectAll")->click();
    std::string all;
    // Each effect is stored as one byte holding its number, counted from 1. The highest, 120, fits
    // a signed char.
    for (int b = 1; b <= 120; ++b) all += static_cast<char>(b);
    EXPECT_EQ(CloseAndRead().Find("Effect")->Sz, all);
}

TEST_F(CfgBoxTest, SelectNoneStoresEmptySelection) {
    // Two effects are preselected, so the button has something to clear.
    builder_.Strings.DefaultEffects = "\x01\x02";
    Open();
    Find<QPushButton>("btnSelectNone")->click();
    EXPECT_EQ(CloseAndRead().Find("Effect")->Sz, "");
}

TEST_F(CfgBoxTest, LastExitConditionCannotBeUnchecked) {
    Open();
    auto* move = Find<QCheckBox>("cbExitMouseMove");
    ASSERT_TRUE(move->isChecked());
    // Which of the other conditions start checked is up to the package's defaults, so only checked
    // ones are clicked; a plain click would switch the others on.
    for (const char* name : {"cbExitMouseButton", "cbExitKeyboard", "cbExitEscape"})
        if (Find<QCheckBox>(name)->isChecked()) Find<QCheckBox>(name)->click();
    // Now the only condition left, it must spring back to checked.
    move->click();
    EXPECT_TRUE(move->isChecked());
    StoreKey key = CloseAndRead();
    EXPECT_EQ(key.Find("ExitMouseMove")->Dword, 1u);
}

TEST_F(CfgBoxTest, HiddenTabsAreStillStored) {
    // Nothing is stored beforehand, so the values expected below can only have come from the
    // package, through controls the user never sees.
    builder_.Header.HideGeneralTab = builder_.Header.HidePositionTab = builder_.Header.HideEffectsTab = 1;
    builder_.Header.HideSoundTab = builder_.Header.HideBehaviorTab = 1;
    builder_.Header.SizeMode = 5;
    builder_.Header.Loop = 1;
    builder_.Strings.DefaultEffects = "\x03";
    Open();
    auto* tabs = Find<QTabWidget>("PageControl");
    for (int i = 0; i < tabs->count(); ++i) EXPECT_FALSE(tabs->isTabVisible(i)) << i;
    StoreKey key = CloseAndRead();
    EXPECT_EQ(key.Values().size(), 16u);
    EXPECT_EQ(key.Find("Stretch")->Dword, 5u);
    EXPECT_EQ(key.Find("Seconds")->Dword, 12u);
    EXPECT_EQ(key.Find("Loop")->Dword, 1u);
    EXPECT_EQ(key.Find("Effect")->Sz, "\x03");
}

TEST_F(CfgBoxTest, SoundTabFollowsThePackage) {
    // The four cases cover what shapes the tab. The choice between built-in and own music appears
    // only when own playlists are allowed, built-in needs at least one melody, and shuffle needs
    // at least two.
    struct Case {
        int Melodies;
        uint8_t AllowOwn;
        bool RadiosShown, BuiltInEnabled, MyOwnChecked, ShuffleShown;
        int GroupHeight;
    } cases[] = {
        {2, 1, true, true, false, true, 159},
        {2, 0, false, true, false, true, 95},
        {0, 1, true, false, true, true, 159},
        {1, 0, false, true, false, false, 111},
    };
    for (const auto& c : cases) {
        // The previous case stored its values on closing, and they would take precedence over this
        // case's package.
        std::filesystem::remove_all(dir_.File("config"));
        // AddMelody adds to what is there, so each case starts from an empty builder instead of
        // the two melodies of SetUp.
        builder_ = PackageBuilder{};
        builder_.Strings.Title = "Autumn Walk";
        builder_.Header.AllowOwnPlaylist = c.AllowOwn;
        for (int i = 0; i < c.Melodies; ++i) builder_.AddMelody(".mid", std::vector<uint8_t>(8, 1));
        Open();
        std::string label = std::to_string(c.Melodies) + "/" + std::to_string(c.AllowOwn);
        // isHidden() tells whether the control itself was hidden. isVisible() would also be false
        // for a control on a tab that is not in front.
        EXPECT_EQ(!Find<QRadioButton>("rbPlayMyOwn")->isHidden(), c.RadiosShown) << label;
        EXPECT_EQ(Find<QRadioButton>("rbPlayBuiltIn")->isEnabled(), c.BuiltInEnabled) << label;
        EXPECT_EQ(Find<QRadioButton>("rbPlayMyOwn")->isChecked(), c.MyOwnChecked) << label;
        EXPECT_EQ(!Find<QCheckBox>("cbShuffle")->isHidden(), c.ShuffleShown) << label;
        auto* group = Find<QGroupBox>("gbPlaylist");
        // The designed height, grown where the rows would reach into the group's title.
        EXPECT_GE(group->height(), c.GroupHeight) << label;
        EXPECT_LE(group->height(), c.GroupHeight + 8) << label;
        // Measured from the top of the Loop row to the group's bottom. With the 24 pixels between
        // the rows, Shuffle keeps at least 56, even where it is hidden.
        EXPECT_GE(group->height() - Find<QCheckBox>("cbLoop")->y(), 80) << label;
        EXPECT_EQ(Find<QCheckBox>("cbShuffle")->y() - Find<QCheckBox>("cbLoop")->y(), 24) << label;
        window_->close();
    }
}

TEST_F(CfgBoxTest, DualMonitorGroupHiddenWithOneScreenButStored) {
    builder_.Header.DisableTwoMonitors = 1;
    Open();
    // The offscreen platform has one screen by default, so the group is of no use here, yet its
    // setting must survive.
    EXPECT_TRUE(Find<QGroupBox>("gbDualMonitor")->isHidden());
    EXPECT_TRUE(Find<QCheckBox>("cbDisableDualMonitor")->isChecked());
    EXPECT_EQ(CloseAndRead().Find("DisableTwoMonitors")->Dword, 1u);
}

TEST_F(CfgBoxTest, DialogSizeWithoutBanner) {
    Open();
    // The designed size, grown where this system's font needs more room (TextFitsAtEveryFontSize).
    EXPECT_GE(window_->width(), 513);
    EXPECT_GE(window_->height(), 381 - 69 - 15);
    // The window adds nothing around the dialog.
    EXPECT_EQ(window_->size(), window_->findChild<CfgBox*>()->size());
}

TEST_F(CfgBoxTest, WindowTitleIsTheShowsTitle) {
    Open();
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Autumn Walk"));
}

// The text a control shows, without the mnemonic marks.
QString ShownText(const QWidget* w) {
    // Stays empty for other widgets, such as lists and spin boxes, which makes TextFault skip its
    // text checks for them.
    QString text;
    if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
    else if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
    else if (auto* g = qobject_cast<const QGroupBox*>(w)) text = g->title();
    return text.remove(QLatin1Char('&'));
}

// Why a control cuts its text or leaves its parent; empty when it does neither.
std::string TextFault(const QWidget* w) {
    const QString text = ShownText(w);
    const std::string name = w->objectName().toStdString() + " \"" + text.toStdString() + "\"";
    const int advance = w->fontMetrics().horizontalAdvance(text);
    // A push button keeps this full width; the branches below narrow it for the other kinds. A
    // check box 130 wide whose hint is 120 for a text of 96 spends 24 on its indicator, which
    // leaves 106.
    int room = w->width();
    if (qobject_cast<const QLabel*>(w)) room = w->contentsRect().width();
    else if (auto* b = qobject_cast<const QAbstractButton*>(w); b && !qobject_cast<const QPushButton*>(w))
        room = w->width() - (b->sizeHint().width() - advance);  // less the indicator and its spacing
    else if (qobject_cast<const QGroupBox*>(w)) room = w->width() - 16;
    if (!text.isEmpty() && advance > room)
        return name + ": text " + std::to_string(advance) + " wide in " + std::to_string(room);
    if (!text.isEmpty() && w->fontMetrics().height() > w->height())
        return name + ": text " + std::to_string(w->fontMetrics().height()) + " high in " + std::to_string(w->height());
    const QWidget* parent = w->parentWidget();
    // Keeps children off the frame lines: in a group of 100 by 50 a child may cover x 1 to 97 and
    // y 1 to 47.
    if (qobject_cast<const QGroupBox*>(parent) && !QRect(QPoint(), parent->size()).adjusted(1, 1, -2, -2).contains(w->geometry()))
        return name + ": runs over the frame of " + parent->objectName().toStdString();
    if (auto* list = qobject_cast<const QListWidget*>(w)) {
        // A row shows its check box, a little space and its text.
        const int indicator = list->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list) + 6;
        for (int r = 0; r < list->count(); ++r) {
            const std::string row = list->item(r)->text().toStdString();
            // The viewport excludes a scroll bar, so a row that would run beneath one counts as
            // cut.
            if (indicator + list->fontMetrics().horizontalAdvance(list->item(r)->text()) > list->viewport()->width())
                return name + ": row \"" + row + "\" is cut at the right";
            if (list->visualItemRect(list->item(r)).height() < list->fontMetrics().height())
                return name + ": row \"" + row + "\" is cut at the bottom";
        }
    }
    return {};
}

// Controls of one container that overlap each other.
std::string Overlap(const QWidget* container) {
    std::vector<const QWidget*> shown;
    // Direct children only; the caller repeats the check for nested containers. Hidden controls
    // may share a place with shown ones.
    for (QObject* o : container->children())
        if (auto* w = qobject_cast<const QWidget*>(o); w && !w->isHidden() && !w->isWindow()) shown.push_back(w);
    // Takes each pair once and reports the first that collides. Neighbours that merely touch do
    // not intersect.
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j)
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                return shown[i]->objectName().toStdString() + " overlaps " + shown[j]->objectName().toStdString();
    return {};
}

// Every tab of the dialog at this system's font size and with the font 1.5 times as large: no
// caption is cut, nothing runs over its group's frame or into its neighbour, and each tab is
// saved as a picture (test-output/dialog/).
TEST_F(CfgBoxTest, TextFitsAtEveryFontSize) {
    // With the banner strip and the Website button: every control the dialog can show.
    builder_.Strings.WebsiteUrl = "https://example.org";
    builder_.SetSection(Section::BannerPicture, test::SolidBmp(470, 62, 0x336699));
    // The application font outlives this test, so it is put back at the end; otherwise later
    // dialogs would be built with the large one.
    const QFont systemFont = QApplication::font();
    for (const double scale : {1.0, 1.5}) {
        QFont font = systemFont;
        font.setPointSizeF(systemFont.pointSizeF() * scale);
        // Set before Open(), so that the dialog is laid out with this font from the start.
        QApplication::setFont(font);
        Open();
        window_->show();
        window_->findChild<QListWidget*>(QStringLiteral("lbEffects"))->scrollToItem(
            window_->findChild<QListWidget*>(QStringLiteral("lbEffects"))->item(19));
        auto* tabs = Find<QTabWidget>("PageControl");
        const std::string folder = std::string(QS_TEST_OUTPUT_DIR) + "/dialog";
        std::filesystem::create_directories(folder);
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            // Lets pending layout and paint events run, so the picture and the measurements below
            // show the tab just chosen.
            QApplication::processEvents();
            // Gives names such as 1-General-1.5x.png.
            const QString file = QString::fromStdString(folder + "/") + QString::number(i + 1) + QLatin1Char('-') +
                                 tabs->tabText(i) + QStringLiteral("-%1x.png").arg(scale);
            EXPECT_TRUE(window_->grab().save(file)) << file.toStdString();
            QWidget* page = tabs->widget(i);
            // The search goes through all levels, so Overlap(w) also covers controls inside
            // groups; the page's own children are checked after the loop.
            for (QWidget* w : page->findChildren<QWidget*>()) {
                if (!w->isVisibleTo(page)) continue;
                const std::string fault = TextFault(w);
                EXPECT_TRUE(fault.empty()) << "at " << scale << "x: " << fault;
                const std::string overlap = Overlap(w);
                EXPECT_TRUE(overlap.empty()) << "at " << scale << "x: " << overlap;
            }
            EXPECT_TRUE(Overlap(page).empty()) << "at " << scale << "x: " << Overlap(page);
            EXPECT_TRUE(QRect(QPoint(), page->size()).contains(page->childrenRect()))
                << "at " << scale << "x: tab " << i + 1 << " cuts its controls";
        }
        for (const char* name : {"btnAbout", "btnWebsite", "btnClose"}) {
            auto* button = Find<QPushButton>(name);
            EXPECT_TRUE(TextFault(button).empty()) << "at " << scale << "x: " << TextFault(button);
            EXPECT_FALSE(button->geometry().intersects(tabs->geometry())) << name;
            EXPECT_TRUE(QRect(QPoint(), button->parentWidget()->size()).contains(button->geometry())) << name;
        }
        EXPECT_TRUE(Overlap(tabs->parentWidget()).empty()) << "at " << scale << "x: " << Overlap(tabs->parentWidget());
        EXPECT_FALSE(Find<QPushButton>("btnWebsite")->isHidden());
        auto* panel = window_->findChild<CfgBox*>();
        EXPECT_TRUE(Overlap(panel).empty()) << "at " << scale << "x: " << Overlap(panel);
        EXPECT_EQ(Find<QWidget>("BannerPlaceHolderPanel")->width(), panel->width());
        // When the tab bar wants more than the available width, Qt adds scroll buttons.
        EXPECT_LE(tabs->tabBar()->sizeHint().width(), tabs->width()) << "at " << scale << "x: the tabs scroll";
        // Destroyed before the font changes again, since setFont also reaches widgets that already
        // exist.
        window_.reset();
    }
    QApplication::setFont(systemFont);
}

}  // namespace
}  // namespace qs

// Widgets need a QApplication that lives through all tests, so the program has its own main. The
// platform is chosen in the constructor, hence the variable is set before it; a value already
// given is kept.
int main(int argc, char** argv) {
    // ctest lists the tests without the test environment: stay offscreen then too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
