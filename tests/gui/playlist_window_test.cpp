// The personal playlist editor: its controls, the real file dialog for Add, reordering, removing,
// storing and reopening, the preview buttons, and the settings dialog's button that opens it.
// Runs offscreen, and under Xvfb as e2e_playlist_window_xvfb.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "FakePlayer.h"
#include "Pump.h"
#include "TestFiles.h"
#include "package/Settings.h"
#include "ui/CfgBox.h"
#include "ui/PlaylistWindow.h"

namespace qs {
namespace {

// Drives the playlist editor through its own buttons and list, with a FakePlayer for sound and a
// FileStore in a temporary folder. A modal window runs its event loop inside the click that opens
// it, so a test arms WhenModalOpens first and clicks afterwards; the action then runs within that
// nested loop. Lists go from the store into the editor, are changed by clicks, are saved and are
// read back, under this one title throughout.
constexpr const char* kTitle = "Playlist Show";

// Runs action on the next modal window that opens (a file dialog or a message box).
void WhenModalOpens(std::function<void(QWidget*)> action) {
    // The timer belongs to the application and keeps polling until a modal window appears, so arm
    // it just before the click that opens one.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before the action runs, so an action that keeps the event loop going cannot
            // be started twice. It is deleted later because this lambda is still running from the
            // timer's own signal.
            poll->stop();
            poll->deleteLater();
            action(modal);
        }
    });
    poll->start(20);
}

class PlaylistWindowTest : public ::testing::Test {
protected:
    PlaylistWindowTest() {
        auto player = std::make_unique<test::FakePlayer>();
        // Taken before the move below, which hands the player to the editor; the pointer is good
        // only while editor_ lives.
        preview_ = player.get();
        editor_ = std::make_unique<TPlaylistWindow>(std::move(player));
        editor_->SetApplicationTitle(QString::fromLatin1(kTitle));
        // The dialog accepts existing files only, so the names typed by the tests must be on disk.
        // Their contents do not matter to a fake player.
        for (const char* name : {"a.mp3", "b.wav", "c.mid"}) test::WriteFileBytes(dir_.File(name), {1, 2, 3});
    }

    template <class W>
    W* Child(const char* name) const {
        return editor_->findChild<W*>(QString::fromLatin1(name));
    }
    void Click(const char* name) const { Child<QPushButton>(name)->click(); }
    bool ListButtonsEnabled() const {
        // The two flags agree only when the six buttons share one state: five enabled and one
        // disabled gives all = false and any = true, which fails the check below.
        bool all = true, any = false;
        for (const char* b : {"btnMelodyDelete", "btnMelodyDelAll", "btnMelodyUp", "btnMelodyDown", "btnPlay", "btnStop"}) {
            all &= Child<QPushButton>(b)->isEnabled();
            any |= Child<QPushButton>(b)->isEnabled();
        }
        EXPECT_EQ(all, any) << "the six buttons go together";
        return all;
    }
    std::vector<std::string> Shown() const {
        std::vector<std::string> lines;
        auto* list = Child<QListWidget>("lbMelodies");
        for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
        return lines;
    }

    // Add through the real dialog: the names typed into its file name field, then Open.
    void AddThroughDialog(const QString& typed) {
        WhenModalOpens([this, typed](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            // The tests type bare names, which the dialog resolves against its current directory.
            dialog->setDirectory(QString::fromStdString(dir_.Path()));
            // What was chosen last time stays selected in the views: only the typed names count.
            for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>()) view->clearSelection();
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed);
            // QFileDialog's accept is protected while QDialog's is public; the call is virtual, so
            // the cast only gets past the access check.
            static_cast<QDialog*>(dialog)->accept();  // the file dialog's own accept reads the typed names
        });
        // Returns once the dialog has closed, so callers can check the list on the next line.
        Click("btnMelodyAdd");
    }

    // The order of these members matters: store_ is built from dir_, and destruction runs
    // backwards, so the editor goes before the store and the folder goes last.
    test::TempDir dir_;
    FileStore store_{dir_.File("store")};
    test::FakePlayer* preview_ = nullptr;
    std::unique_ptr<TPlaylistWindow> editor_;
};

TEST_F(PlaylistWindowTest, ControlsCaptionsAndFilter) {
    EXPECT_EQ(editor_->size(), QSize(486, 320));
    EXPECT_EQ(editor_->windowTitle(), QStringLiteral("My Playlist"));
    EXPECT_FALSE(ListButtonsEnabled());
    EXPECT_TRUE(Child<QPushButton>("btnMelodyAdd")->isEnabled());
    EXPECT_EQ(editor_->OpenMelodyDlg()->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(editor_->OpenMelodyDlg()->nameFilters(),
              (QStringList{"Audio Files (*.mid;*.mp3;*wma;*.wav) (*.wav *.mid *.mp3 *wma)", "MIDI Files (*.mid) (*.mid)",
                           "MP3 Files (*.mp3) (*.mp3)", "Wave Files (*.wav) (*.wav)",
                           "Windows Media Audio (*wma) (*wma)"}));
    // Only two captions are in this table. The window title and Remove All change, while Add and
    // Sound Preview keep their English text.
    editor_->RenameFormControls(CaptionTable::Build("Screen Saver\r\nMy Playlist=Meine Liste\r\nRemove All=Alle weg\r\n"));
    EXPECT_EQ(editor_->windowTitle(), QStringLiteral("Meine Liste"));
    EXPECT_EQ(Child<QPushButton>("btnMelodyDelAll")->text(), QStringLiteral("Alle weg"));
    EXPECT_EQ(Child<QPushButton>("btnMelodyAdd")->text(), QStringLiteral("Add"));
    EXPECT_EQ(Child<QLabel>("lblSoundPreview")->text(), QStringLiteral("Sound Preview"));
}

TEST_F(PlaylistWindowTest, AddReorderRemoveSaveAndReopen) {
    editor_->LoadCustomPlayList(store_, kTitle);
    // Several names in one field are each put in quotes with a space between them.
    AddThroughDialog(QStringLiteral("\"a.mp3\" \"b.wav\""));
    AddThroughDialog(QStringLiteral("c.mid"));
    AddThroughDialog(QStringLiteral("a.mp3"));  // twice is twice
    const std::string a = dir_.File("a.mp3"), b = dir_.File("b.wav"), c = dir_.File("c.mid");
    ASSERT_EQ(editor_->Lines(), (std::vector<std::string>{a, b, c, a}));
    EXPECT_EQ(Shown(), editor_->Lines());
    EXPECT_TRUE(ListButtonsEnabled());
    // Still the first line: the later additions did not move the selection.
    EXPECT_EQ(editor_->SelectedLine(), 0);
    // The next Add starts in the folder of the files chosen last.
    EXPECT_EQ(editor_->OpenMelodyDlg()->directory().absolutePath().toStdString(), dir_.Path());

    // From {a, b, c, a}, the first click gives {a, c, b, a} and the second {c, a, b, a}. This
    // works only if the selection moves with the line; otherwise the second click would move a
    // different one.
    Child<QListWidget>("lbMelodies")->setCurrentRow(2);  // c
    Click("btnMelodyUp");
    Click("btnMelodyUp");
    Click("btnMelodyUp");  // at the top already
    EXPECT_EQ(editor_->Lines(), (std::vector<std::string>{c, a, b, a}));
    EXPECT_EQ(Child<QListWidget>("lbMelodies")->currentRow(), 0);
    Child<QListWidget>("lbMelodies")->setCurrentRow(3);
    Click("btnMelodyDelete");  // the last line: the one before is selected
    EXPECT_EQ(editor_->SelectedLine(), 2);
    Click("btnMelodyDown");  // the last line: nothing
    EXPECT_EQ(editor_->Lines(), (std::vector<std::string>{c, a, b}));

    editor_->SaveCustomPlayList(store_, kTitle);

    // Opened from the dialog: the stored list, edited, is stored again however the window closes.
    WhenModalOpens([](QWidget* modal) {
        modal->findChild<QPushButton*>(QStringLiteral("btnMelodyDelete"))->click();  // line 0: c
        modal->close();
    });
    // Comes back after the editor has closed and the list is stored, so the store can be read
    // straight away.
    RunPlaylistEditor(*editor_, store_, kTitle);

    // A second window shows that the list comes from the store and not from the first editor's
    // memory. It gets no player because nothing is played.
    TPlaylistWindow reopened(nullptr);
    reopened.LoadCustomPlayList(store_, kTitle);
    EXPECT_EQ(reopened.Lines(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(reopened.SelectedLine(), 0);
}

TEST_F(PlaylistWindowTest, StoreWithGapsAndAListThatShrank) {
    // The store ends up with item0 to item4, item1 being empty, then no item5, then item6. Loading
    // skips the empty value and stops at the first missing name, so item6 is not read.
    store_.UpdateKey(PlayListKeyPath(kTitle), [](StoreKey& k) {
        for (const char* name : {"item0", "item2", "item3", "item4", "item6"}) k.Set(name, StoreValue::FromSz(std::string("/") + name));
        k.Set("item1", StoreValue::FromSz(""));
    });
    editor_->LoadCustomPlayList(store_, kTitle);
    EXPECT_EQ(editor_->Lines(), (std::vector<std::string>{"/item0", "/item2", "/item3", "/item4"}));
    // Row 1 is /item2. Deleting it brings /item3 to row 1 with the selection still there, so the
    // second click removes that one and leaves {/item0, /item4}.
    Child<QListWidget>("lbMelodies")->setCurrentRow(1);
    Click("btnMelodyDelete");
    Click("btnMelodyDelete");
    // Two lines are written as item0 and item1, and item2 is removed to mark the end. Without that
    // gap the next load would bring back old entries.
    editor_->SaveCustomPlayList(store_, kTitle);
    const StoreKey key = store_.ReadKey(PlayListKeyPath(kTitle)).value();
    EXPECT_EQ(key.Find("item0")->Sz, "/item0");
    EXPECT_EQ(key.Find("item1")->Sz, "/item4");
    EXPECT_EQ(key.Find("item2"), nullptr);
    EXPECT_EQ(key.Find("item3")->Sz, "/item3");  // left behind the gap, never read
    editor_->LoadCustomPlayList(store_, kTitle);
    EXPECT_EQ(editor_->Lines(), (std::vector<std::string>{"/item0", "/item4"}));
    Click("btnMelodyDelAll");
    EXPECT_FALSE(ListButtonsEnabled());
}

TEST_F(PlaylistWindowTest, PreviewPlaysTheSelectedFileOrSaysItIsMissing) {
    editor_->LoadCustomPlayList(store_, kTitle);
    AddThroughDialog(QStringLiteral("b.wav"));
    Click("btnPlay");
    EXPECT_EQ(preview_->played, std::vector<std::string>{dir_.File("b.wav")});
    Click("btnStop");
    EXPECT_EQ(preview_->log.back(), "Close");

    std::filesystem::remove(dir_.File("b.wav"));
    QString text, caption;
    // Capturing by reference works because the click below does not return until the box is
    // closed.
    WhenModalOpens([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        text = box->text();
        caption = box->windowTitle();
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        box->accept();
    });
    Click("btnPlay");
    EXPECT_EQ(text, QStringLiteral("Specified file does not exist."));
    EXPECT_EQ(caption, QString::fromLatin1(kTitle));
    // Still the one play from before: the missing file never reached the player.
    EXPECT_EQ(preview_->played.size(), 1u);
}

TEST_F(PlaylistWindowTest, ValueThatIsNotTextKeepsTheEditorClosed) {
    // A number where the editor expects text.
    store_.UpdateKey(PlayListKeyPath(kTitle), [](StoreKey& k) { k.Set("item0", StoreValue::FromDword(3)); });
    CfgBox dialog;
    dialog.SetPlaylistEditor([this] { RunPlaylistEditor(*editor_, store_, kTitle); });
    QString text;
    WhenModalOpens([&](QWidget* modal) {
        // The word "editor" records that some other window opened instead of a message box.
        // Closing it either way lets the click return, and the check below then fails with a
        // readable value.
        text = qobject_cast<QMessageBox*>(modal) ? qobject_cast<QMessageBox*>(modal)->text() : QStringLiteral("editor");
        modal->close();
    });
    dialog.findChild<QPushButton*>(QStringLiteral("btnPlaylistEditor"))->click();
    EXPECT_TRUE(text.contains(QStringLiteral("item0"))) << text.toStdString();
}

TEST(CfgBoxPlaylistButton, HiddenWhenThePackageAllowsNoOwnPlaylist) {
    for (uint8_t allow : {0, 1}) {
        CfgBox dialog;
        PackageHeader header;
        header.AllowOwnPlaylist = allow;
        // The same in both rounds, so the button's state can depend only on AllowOwnPlaylist.
        header.MelodyCount = 2;
        dialog.Fill(CfgBoxState{}, header, 1);
        auto* button = dialog.findChild<QPushButton*>(QStringLiteral("btnPlaylistEditor"));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QStringLiteral("Edit My Playlist..."));
        // The dialog is never shown, so isVisible would be false in both rounds; isHidden tells
        // whether the button itself was hidden.
        EXPECT_EQ(!button->isHidden(), allow == 1);
    }
}

}  // namespace
}  // namespace qs

int main(int argc, char** argv) {
    // ctest lists the tests without the test environment: stay offscreen then too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
