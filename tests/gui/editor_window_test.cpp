// The show editor's window, offscreen: editing several items through the item panel, "mixed"
// values, keyboard reorder and removal with undo, the effect list and its preview on the show's
// own pictures, the modified mark, files and folders dropped from a file manager, the build's
// picture check in the grid, and a build and an install run through quillcrate.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QComboBox>
#include <QDropEvent>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <fstream>

#include "EnvGuard.h"
#include "TestFiles.h"
#include "editor/EditorWindow.h"
#include "editor/FieldPanel.h"
#include "editor/ThumbnailCache.h"
#include "platform/QtSurface.h"
#include "trans/Transition.h"

namespace qs::tool {
namespace {

namespace fs = std::filesystem;

// Solid pictures in known colours, named in order.
const QColor kColours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};

class EditorWindowTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the window goes before the folder its files lie
    // in. Keep dir declared first.
    test::TempDir dir;
    EditorWindow window;

    // Opens a folder of four pictures, p0.png to p3.png in red, green, blue and yellow; later
    // tests recognise an item by its colour or name. A failed ASSERT here keeps the test body from
    // running.
    void SetUp() override {
        fs::create_directories(dir.File("pics"));
        for (int i = 0; i < 4; ++i) {
            QImage image(160, 120, QImage::Format_RGB32);
            image.fill(kColours[i]);
            image.save(QString::fromStdString(dir.File("pics/p" + std::to_string(i) + ".png")));
        }
        ASSERT_TRUE(window.OpenPath(QString::fromStdString(dir.File("pics"))));
        window.show();
        // Cell positions, key presses and grabbed pixels need a window that is really on screen,
        // so the tests wait until it is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The names are returned as the manifest stores them: short for files in the show's folder and
    // absolute for files outside it, a difference the drop test relies on.
    std::vector<std::string> Files() {
        std::vector<std::string> files;
        for (const ManifestImage& image : window.Document().Manifest().Images) files.push_back(image.File);
        return files;
    }

    // A drop from outside at a point of target: a file manager offers copy and move, and Shift
    // held proposes the move.
    static Qt::DropAction Drop(QWidget* target, QPoint at, const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        // The events go out in the order Qt uses for a real drag: enter, move, drop. They are
        // delivered directly, so the mime data on the stack lives long enough for all three.
        QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent drop(at, offered, &data, Qt::LeftButton, Qt::ShiftModifier);
        // Makes sure the drop really arrives as a proposed move. Only then does a returned
        // CopyAction show that the window chose to copy.
        EXPECT_EQ(drop.proposedAction(), Qt::MoveAction);
        QApplication::sendEvent(target, &drop);
        // A refused drop is reported as IgnoreAction, so a caller comparing with CopyAction checks
        // acceptance and action together.
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }

    template <class W>
    W* Editor(const char* field) {
        // The cast gives null when the panel has no editor for the field or one of another type,
        // so tests check the pointer before they use it.
        return qobject_cast<W*>(window.ItemPanel()->EditorOf(field));
    }
};

TEST_F(EditorWindowTest, TheItemPanelEditsEverySelectedItemAndUndoTakesItBack) {
    window.SelectRows({0, 2});
    auto* caption = Editor<QLineEdit>("CaptionText");
    ASSERT_NE(caption, nullptr);
    caption->setFocus();
    QTest::keyClicks(caption, "Harbour");
    // Typing alone leaves the text in the field; Return finishes the edit, and that is when it
    // reaches the selected items.
    QTest::keyClick(caption, Qt::Key_Return);
    // This is a reference into the open show, not a copy, so the expectations further down read
    // the values as later edits and undos leave them.
    const auto& images = window.Document().Manifest().Images;
    EXPECT_EQ(images[0].Entry.CaptionText, "Harbour");
    EXPECT_EQ(images[1].Entry.CaptionText, "");
    EXPECT_EQ(images[2].Entry.CaptionText, "Harbour");
    EXPECT_TRUE(window.isWindowModified());
    // Qt replaces this marker with the modified sign when it draws the title, while windowTitle
    // returns the text with the marker still in it.
    EXPECT_THAT(window.windowTitle().toStdString(), ::testing::HasSubstr("[*]"));

    // A value the selected items do not share shows as mixed; setting it sets it for all.
    window.SelectRows({1, 2});
    EXPECT_TRUE(caption->text().isEmpty());
    EXPECT_EQ(caption->placeholderText(), "mixed");
    auto* seconds = Editor<QSpinBox>("ItemSeconds");
    // This edit goes round the panel and straight to the document. Item 1 still has 0 and item 2
    // now has 5, so the open field must turn to mixed without a new selection.
    window.Document().EditImages({2}, "time", [](ManifestImage& i) { i.SetInt("ItemSeconds", 5); });
    EXPECT_EQ(seconds->text(), "mixed");
    seconds->setValue(12);
    // Setting the mixed field gives both items the new value, whatever each had before.
    EXPECT_EQ(images[1].Entry.ItemSeconds, 12);
    EXPECT_EQ(images[2].Entry.ItemSeconds, 12);
    auto* grey = qobject_cast<QCheckBox*>(window.ItemPanel()->EditorOf("ImageFlags"));  // the first bit: mirrored
    ASSERT_NE(grey, nullptr);
    QTest::mouseClick(grey, Qt::LeftButton);
    EXPECT_EQ(images[1].Entry.ImageFlags, 1);
    EXPECT_EQ(images[2].Entry.ImageFlags, 1);

    while (window.Document().UndoStack().canUndo()) window.Document().UndoStack().undo();
    EXPECT_EQ(images[0].Entry.CaptionText, "");
    EXPECT_EQ(images[2].Entry.ItemSeconds, 0);
    EXPECT_FALSE(window.isWindowModified());
    EXPECT_EQ(seconds->value(), 0);  // the panel follows the undo
    // Zero stands for the show's own time, so the box shows words in place of the number.
    EXPECT_EQ(seconds->text(), "the show's");
}

// Every check box, number, choice and text on every tab, changed as a user would: one undo step
// that changes the show, and undo gives the show and the field back.
TEST_F(EditorWindowTest, EveryFieldOnEveryTabIsOneUndoStep) {
    window.SelectRows({1, 2});
    QUndoStack& undo = window.Document().UndoStack();
    int tried = 0;
    for (int t = 0; t < window.Tabs()->count(); ++t) {
        window.Tabs()->setCurrentIndex(t);
        auto* scroll = qobject_cast<QScrollArea*>(window.Tabs()->widget(t));
        ASSERT_NE(scroll, nullptr);
        // findChildren returns only what lies below the page, not the page itself, so a page that
        // is a field panel is added by the next line.
        QList<FieldPanel*> panels = scroll->widget()->findChildren<FieldPanel*>();
        if (auto* page = qobject_cast<FieldPanel*>(scroll->widget())) panels.append(page);
        for (FieldPanel* panel : panels) {
            for (QWidget* w : panel->findChildren<QWidget*>()) {
                // A spin box contains a line edit of its own. Trying it separately would change
                // the same field a second time by another way.
                if (!w->isEnabled() || qobject_cast<QAbstractSpinBox*>(w->parentWidget())) continue;
                const ShowManifest before = window.Document().Manifest();
                // The index is compared, not the count: a step undone for the previous field stays
                // in the stack until the next edit replaces it.
                const int steps = undo.index();
                // A field without a check of its own, the multi-line text, keeps this default and
                // is judged by the manifest alone.
                std::function<bool()> shownAsBefore = [] { return true; };
                if (auto* box = qobject_cast<QCheckBox*>(w)) {
                    const bool was = box->isChecked();
                    // click acts as the mouse does and also sends clicked, which setChecked would
                    // not.
                    box->click();
                    shownAsBefore = [box, was] { return box->isChecked() == was; };
                } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
                    const int was = spin->value();
                    // One up, or one down at the maximum, so the value always changes and stays
                    // within the range.
                    spin->setValue(was < spin->maximum() ? was + 1 : was - 1);
                    shownAsBefore = [spin, was] { return spin->value() == was; };
                } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
                    // Another value; not "(none)" where it is one already, nor "A mask file…" (a file dialog).
                    int other = -1;
                    // Entries that end in an ellipsis open a dialog and would stop the test. With
                    // no current entry, one that starts with a bracket means nothing chosen, so
                    // picking it would change nothing and make no step.
                    for (int i = 0; i < combo->count() && other < 0; ++i)
                        if (i != combo->currentIndex() && !combo->itemText(i).endsWith(QChar(0x2026)) &&
                            !(combo->itemText(i).startsWith('(') && combo->currentIndex() < 0))
                            other = i;
                    if (other < 0) continue;  // a folder's show has no mask or sound to choose
                    const int was = combo->currentIndex();
                    combo->setCurrentIndex(other);
                    // Qt sends activated only when a user picks an entry, so the test sends it
                    // after setting the index.
                    emit combo->activated(other);
                    shownAsBefore = [combo, was] { return combo->currentIndex() == was; };
                } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
                    const QString was = line->text();
                    line->setText("7");  // a text, a file name and an effect number alike
                    // setText clears the modified flag and does not send editingFinished. Both are
                    // supplied here, so the panel sees the field as it would after typing.
                    line->setModified(true);
                    emit line->editingFinished();
                    shownAsBefore = [line, was] { return line->text() == was; };
                } else if (auto* text = qobject_cast<QPlainTextEdit*>(w)) {
                    text->setPlainText("Made in the editor");
                } else {
                    continue;
                }
                // The name of the newest step is read before the undo, so a failure tells the tab,
                // the widget type and the field concerned.
                const std::string what = window.Tabs()->tabText(t).toStdString() + ": " + w->metaObject()->className() + " " +
                                         undo.text(undo.index() - 1).toStdString();
                ++tried;
                EXPECT_EQ(undo.index(), steps + 1) << what;
                EXPECT_FALSE(window.Document().Manifest() == before) << what;
                undo.undo();
                // The whole manifest is compared, so an undo that restores the field but leaves
                // some other value changed is caught as well.
                EXPECT_TRUE(window.Document().Manifest() == before) << what;
                EXPECT_TRUE(shownAsBefore()) << what;
                EXPECT_FALSE(window.isWindowModified()) << what;
            }
        }
    }
    // If the search found few or no fields, the loops would pass without testing anything; this
    // lower bound makes that a failure.
    EXPECT_GE(tried, 65);  // all but the colours, masks and sounds, which open dialogs
}

TEST_F(EditorWindowTest, AMaskFileChosenOnTheItemTabJoinsTheShowForTheSelectedItems) {
    QImage oval(64, 48, QImage::Format_ARGB32);
    oval.fill(Qt::white);
    ASSERT_TRUE(oval.save(QString::fromStdString(dir.File("oval.png"))));
    window.SelectRows({0, 3});
    auto* mask = Editor<QComboBox>("mask");
    ASSERT_NE(mask, nullptr);
    // The entry that opens the file dialog is expected to be the last one, after the masks the
    // show already has.
    const int choose = mask->count() - 1;
    ASSERT_TRUE(mask->itemText(choose).endsWith(QChar(0x2026))) << mask->itemText(choose).toStdString();
    // The file dialog it opens gets the file, as a user would pick it.
    bool picked = false;
    // Choosing the entry does not return until the dialog is closed, so the answer has to come
    // from a timer that runs inside the dialog's own event loop.
    QTimer pick;
    QObject::connect(&pick, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible()) continue;
            // This is the object name of the name field in Qt's own dialog. Until a visible dialog
            // with that field turns up, the timer tries again every 100 ms.
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            if (!name) continue;
            name->setText(QString::fromStdString(dir.File("oval.png")));  // typed, as a user would
            // accept is a protected member of QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
            picked = true;
            pick.stop();
        }
    });
    pick.start(100);
    // The timer pick is passed as the context object, so this fallback is dropped when the test
    // ends and cannot touch a later test's dialogs.
    QTimer::singleShot(20000, &pick, [] {  // never hang: the dialog goes unanswered
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) QMetaObject::invokeMethod(dialog, "reject");
    });
    mask->setCurrentIndex(choose);
    emit mask->activated(choose);
    ASSERT_TRUE(picked) << "no file dialog";
    const ShowManifest& m = window.Document().Manifest();
    ASSERT_EQ(m.Settings.Masks.size(), 1u);
    EXPECT_EQ(m.Settings.Masks[0].Name, "oval");
    EXPECT_EQ(m.Images[0].Mask, "oval");
    EXPECT_EQ(m.Images[1].Mask, "");
    EXPECT_EQ(m.Images[3].Mask, "oval");
    EXPECT_EQ(mask->currentText(), "oval");  // the panel shows it
    // Adding the mask to the show and giving it to both items count as one step, so the single
    // undo below takes back the entry and the items' choice together.
    EXPECT_EQ(window.Document().UndoStack().index(), 1);
    window.Document().UndoStack().undo();
    EXPECT_TRUE(m.Settings.Masks.empty());
    EXPECT_EQ(m.Images[0].Mask, "");
}

TEST_F(EditorWindowTest, TheMusicTabOrdersAndRemovesTheShowsMusicWithUndo) {
    for (const char* name : {"a-theme.mp3", "b-waltz.ogg", "c-rain.flac"}) test::WriteFileBytes(dir.File(std::string("pics/") + name), {'I', 'D', '3'});
    // Adding the open folder again brings its four pictures in a second time as well. This test
    // looks only at the music, and steps is taken after this call so that its undo step is left
    // alone.
    window.Document().AddFiles({QString::fromStdString(dir.File("pics"))}, -1);  // the folder again: its music too
    auto melodies = [&] {
        std::vector<std::string> files;
        for (const ManifestMelody& m : window.Document().Manifest().Settings.Melodies) files.push_back(m.File);
        return files;
    };
    ASSERT_EQ(melodies(), (std::vector<std::string>{"a-theme.mp3", "b-waltz.ogg", "c-rain.flac"}));
    auto* playlist = window.findChild<QListWidget*>("playlist");
    ASSERT_NE(playlist, nullptr);
    // Searches only around the playlist, so a button with the same text on another tab is not
    // found. The ampersand is part of the text, as it marks the shortcut letter.
    auto button = [&](const QString& text) {
        for (QPushButton* b : playlist->parentWidget()->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return static_cast<QPushButton*>(nullptr);
    };
    ASSERT_NE(button("&Down"), nullptr);
    const int steps = window.Document().UndoStack().index();
    playlist->setCurrentRow(0);
    button("&Down")->click();
    EXPECT_EQ(melodies(), (std::vector<std::string>{"b-waltz.ogg", "a-theme.mp3", "c-rain.flac"}));
    EXPECT_EQ(playlist->currentRow(), 1);  // the moved one stays chosen
    button("&Up")->click();
    button("&Up")->click();  // at the top already: nothing
    EXPECT_EQ(melodies(), (std::vector<std::string>{"a-theme.mp3", "b-waltz.ogg", "c-rain.flac"}));
    playlist->setCurrentRow(2);
    button("&Remove")->click();
    EXPECT_EQ(melodies(), (std::vector<std::string>{"a-theme.mp3", "b-waltz.ogg"}));
    EXPECT_EQ(playlist->count(), 2);
    // Down, the first Up and Remove make three steps. The second Up, with the item already at the
    // top, must add none.
    EXPECT_EQ(window.Document().UndoStack().index(), steps + 3);
    while (window.Document().UndoStack().index() > steps) window.Document().UndoStack().undo();
    EXPECT_EQ(melodies(), (std::vector<std::string>{"a-theme.mp3", "b-waltz.ogg", "c-rain.flac"}));
    // The list widget is checked as well as the document, since undo has to refresh what the user
    // sees.
    EXPECT_EQ(playlist->item(2)->text(), "c-rain.flac");
}

TEST_F(EditorWindowTest, KeysMoveAndRemoveItemsAndUndoRestoresThem) {
    const std::vector<std::string> start = Files();
    window.Grid()->setFocus();
    window.SelectRows({0});
    QTest::keyClick(window.Grid(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(Files(), (std::vector<std::string>{start[1], start[0], start[2], start[3]}));
    // The moved item stays selected: a second press moves it on.
    QTest::keyClick(window.Grid(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(Files(), (std::vector<std::string>{start[1], start[2], start[0], start[3]}));
    // After the two moves, rows 0 and 1 hold the second and third pictures of the start, so
    // deleting them leaves the first and the fourth.
    window.SelectRows({0, 1});
    QTest::keyClick(window.Grid(), Qt::Key_Delete);
    EXPECT_EQ(Files(), (std::vector<std::string>{start[0], start[3]}));
    // Three undos match three steps: each key press moved the item as a step of its own, and the
    // removal of two items was one. The keys go to the window, so the shortcut must work from
    // there too.
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Files(), start);
}

TEST_F(EditorWindowTest, TheEffectListNamesAllEffectsAndPreviewsOnTheShowsPictures) {
    QListWidget* list = window.EffectList();
    ASSERT_EQ(list->count(), 120);
    for (int r = 0; r < list->count(); ++r) EXPECT_EQ(list->item(r)->checkState(), Qt::Checked) << r;  // a folder's show: all
    // Rows count from 0 and effects from 1, so row 4 is effect 5. The stored text has one
    // character per effect, which is why it shrinks to 119 and no longer holds the character with
    // code 5.
    list->item(4)->setCheckState(Qt::Unchecked);
    const ManifestString* effects = window.Document().Manifest().Settings.String("DefaultEffects");
    ASSERT_NE(effects, nullptr);
    EXPECT_EQ(effects->Text.size(), 119u);
    EXPECT_EQ(effects->Text.find('\x05'), std::string::npos);
    window.Document().UndoStack().undo();
    EXPECT_EQ(list->item(4)->checkState(), Qt::Checked);

    // Wait for the thumbnails, then play an effect: the preview ends on the first item's picture.
    for (int i = 0; i < 200 && window.Thumbnails().Made() < 4; ++i) QTest::qWait(20);
    window.SelectRows({0, 1});
    // The effect list must be on the visible tab for its preview to be watched; a change in the
    // order of the tabs means changing this index.
    window.Tabs()->setCurrentIndex(6);
    list->setCurrentRow(9);
    auto* surface = list->parentWidget()->findChild<QtSurface*>("ImgPreviewTrans");
    ASSERT_NE(surface, nullptr);
    // The busy flag is also false before the preview has started, so a fixed wait comes first and
    // then up to 3 seconds of polling for its end.
    QTest::qWait(400);
    for (int i = 0; i < 300 && TransitionBusy; ++i) QTest::qWait(10);
    const uint32_t centre = surface->Pixels().Row(surface->Height() / 2)[surface->Width() / 2];
    // The mask drops the alpha byte and leaves the colour. The preview ends on the first selected
    // item, the red picture.
    EXPECT_EQ(centre & 0xFFFFFF, kColours[0].rgb() & 0xFFFFFF) << std::hex << centre;
}

TEST_F(EditorWindowTest, ABuildRunsQuillcrateAndShowsItsProgressAndMessages) {
    // A caption without a position or colour makes the build fill in defaults and say so, which
    // gives the test a line to look for in the messages.
    window.Document().EditImages({1}, "caption", [](ManifestImage& i) { i.SetText("CaptionText", "Second"); });
    QSignalSpy done(&window, &EditorWindow::BuildFinished);
    QSignalSpy bar(window.BuildProgress(), &QProgressBar::valueChanged);
    QStringList barTexts;
    // The spy records only the numbers, so the bar's words are collected at each change, while
    // they are still on it.
    QObject::connect(window.BuildProgress(), &QProgressBar::valueChanged, [&] { barTexts.append(window.BuildProgress()->text()); });
    ASSERT_TRUE(window.BuildTo(QString::fromStdString(dir.File("show"))));
    // BuildTo returns while the build is still running, so the bar has to be visible at this point
    // and hidden again once BuildFinished has come.
    EXPECT_TRUE(window.BuildProgress()->isVisible());
    ASSERT_TRUE(done.wait(60000));
    EXPECT_EQ(done[0][0].toInt(), 0) << window.Messages()->toPlainText().toStdString();
    EXPECT_FALSE(window.BuildProgress()->isVisible());
    const std::string messages = window.Messages()->toPlainText().toStdString();
    // build's bar drives the progress bar, with its words; none of its drawing reaches the messages.
    ASSERT_GT(bar.count(), 0);
    EXPECT_EQ(bar.last()[0].toInt(), 100);
    EXPECT_THAT(barTexts.join('\n').toStdString(), ::testing::HasSubstr("MB/s"));
    // The build draws its bar with terminal control sequences. Neither their escape character nor
    // the start of the drawn bar may appear among the messages.
    EXPECT_EQ(messages.find('\x1b'), std::string::npos) << messages;
    EXPECT_EQ(messages.find("[#"), std::string::npos) << messages;
    // build's own lines: the caption defaults it filled, named by the show's name, and its summary.
    EXPECT_THAT(messages, ::testing::HasSubstr("Untitled show: images[1]: caption defaults filled"));
    EXPECT_THAT(messages, ::testing::HasSubstr("4 images"));
    EXPECT_TRUE(fs::exists(dir.File("show")));

    // A picture the player cannot show fails the build with build's message.
    test::WriteFileBytes(dir.File("pics/p9.png"), {'n', 'o'});
    window.Document().AddFiles({QString::fromStdString(dir.File("pics/p9.png"))}, -1);
    ASSERT_TRUE(window.BuildTo(QString::fromStdString(dir.File("show2"))));
    ASSERT_TRUE(done.wait(60000));
    // The spy keeps every signal since the start, so the second build's exit code is in its second
    // record.
    EXPECT_EQ(done[1][0].toInt(), 1);
    // Items are counted from 0, so the picture added after the first four is images[4].
    EXPECT_THAT(window.Messages()->toPlainText().toStdString(), ::testing::HasSubstr("images[4] (" + dir.File("pics/p9.png") + ")"));
    // A failed build must leave no file under the name of the show.
    EXPECT_FALSE(fs::exists(dir.File("show2")));
}

TEST_F(EditorWindowTest, FilesAndFoldersDroppedFromAFileManagerAreAddedAsCopies) {
    fs::create_directories(dir.File("more"));
    for (const char* name : {"m1.png", "m2.png"}) {
        QImage image(80, 60, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        image.save(QString::fromStdString(dir.File(std::string("more/") + name)));
    }
    const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(dir.File("more")));
    const QUrl file = QUrl::fromLocalFile(QString::fromStdString(dir.File("pics/p3.png")));
    // Onto the second cell of the grid: the folder's media in name order, then the file, before it.
    QWidget* viewport = window.Grid()->viewport();
    // visualRect gives positions within the viewport, so the drop is sent to the viewport and not
    // to the grid around it.
    const QPoint second = window.Grid()->visualRect(window.Document().index(1)).center();
    EXPECT_EQ(Drop(viewport, second, {folder, file}), Qt::CopyAction);
    // The two files from the other folder appear with absolute paths, while p3.png is in the
    // show's folder and keeps its short name. It now appears twice, because a drop from outside
    // adds an item even when the show has that file.
    EXPECT_EQ(Files(), (std::vector<std::string>{"p0.png", dir.File("more/m1.png"), dir.File("more/m2.png"), "p3.png",
                                                 "p1.png", "p2.png", "p3.png"}));
    // Anywhere else on the window: at the end.
    EXPECT_EQ(Drop(&window, window.Tabs()->geometry().center(), {file}), Qt::CopyAction);
    EXPECT_EQ(Files().size(), 8u);
    EXPECT_EQ(Files().back(), "p3.png");
    // The files stay where they are, and each drop is one undo step.
    EXPECT_TRUE(fs::exists(dir.File("more/m1.png")));
    // Two undos are enough for two drops, although the first one added three items.
    window.Document().UndoStack().undo();
    window.Document().UndoStack().undo();
    EXPECT_EQ(Files(), (std::vector<std::string>{"p0.png", "p1.png", "p2.png", "p3.png"}));
}

TEST_F(EditorWindowTest, APictureThatCannotGoInIsMarkedInTheGridWithBuildsReason) {
    test::WriteFileBytes(dir.File("pics/broken.png"), {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
    // Inserted at row 0, it moves the red picture to row 1 and the green one to row 2.
    window.Document().AddFiles({QString::fromStdString(dir.File("pics/broken.png"))}, 0);
    const QString path = QString::fromStdString(dir.File("pics/broken.png"));
    for (int i = 0; i < 500 && !window.Thumbnails().Checked(path); ++i) QTest::qWait(10);
    ASSERT_TRUE(window.Thumbnails().Checked(path));
    QTest::qWait(100);  // the grid is told of the check
    const QModelIndex broken = window.Document().index(0);
    const QString reason = broken.data(ShowDocument::FaultRole).toString();
    EXPECT_THAT(reason.toStdString(), ::testing::HasSubstr("PNG"));
    EXPECT_THAT(broken.data(Qt::ToolTipRole).toString().toStdString(), ::testing::HasSubstr("Cannot go into the show: " + reason.toStdString()));
    EXPECT_TRUE(window.Document().index(1).data(ShowDocument::FaultRole).toString().isEmpty());
    // Its cell is crossed in red; a good picture's is not.
    auto redIn = [&](int row) {
        const QImage cell = window.Grid()->viewport()->grab(window.Grid()->visualRect(window.Document().index(row))).toImage();
        int red = 0;
        for (int y = 0; y < cell.height(); ++y)
            for (int x = 0; x < cell.width(); ++x) {
                const QColor c = cell.pixelColor(x, y);
                red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
            }
        return red;
    };
    EXPECT_GT(redIn(0), 100);
    // Row 1 holds the red picture and would be counted as marked, so the green one is used to show
    // that a good item has no cross.
    EXPECT_EQ(redIn(2), 0);  // the green picture
}

TEST_F(EditorWindowTest, InstallPutsTheBuiltShowIntoXscreensaversList) {
    const std::string home = dir.File("home");
    fs::create_directories(home);
    // The programs list is one setting continued over several lines with backslashes. It holds an
    // enabled and a disabled entry and is followed by another setting, so the install has to find
    // the right place inside it.
    std::ofstream(home + "/.xscreensaver") << "programs:\t\t\t\t\t\t\t      \\\n"
                                              "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
                                              "-\t\t\t\trocks --root\t\t\t\t    \\n\n"
                                              "\npointerPollTime:  0:00:05\n";
    // The build and install programs inherit these variables. With HOME set to the test's folder
    // and the XDG paths cleared, the default places below that home are used, and the user's own
    // list is not touched.
    test::EnvGuard homeGuard("HOME", home), data("XDG_DATA_HOME", std::nullopt), config("XDG_CONFIG_HOME", std::nullopt),
        wayland("WAYLAND_DISPLAY", std::nullopt);
    QSignalSpy built(&window, &EditorWindow::BuildFinished);
    ASSERT_TRUE(window.BuildTo(QString::fromStdString(dir.File("harbour"))));
    ASSERT_TRUE(built.wait(60000));
    // Installing needs a finished show file, so a failed build ends the test here with its
    // messages.
    ASSERT_EQ(built[0][0].toInt(), 0) << window.Messages()->toPlainText().toStdString();
    QSignalSpy installed(&window, &EditorWindow::InstallFinished);
    ASSERT_TRUE(window.InstallShow(QString::fromStdString(dir.File("harbour"))));
    ASSERT_TRUE(installed.wait(60000));
    EXPECT_EQ(installed[0][0].toInt(), 0) << window.Messages()->toPlainText().toStdString();
    const std::string shows = home + "/.local/share/lumoquill/shows";
    EXPECT_TRUE(fs::exists(shows + "/harbour"));
    std::ifstream in(home + "/.xscreensaver");
    const std::string list{std::istreambuf_iterator<char>(in), {}};
    EXPECT_THAT(list, ::testing::HasSubstr(shows + "/harbour --root"));
    // The new entry must join the list without pushing out the programs that were already there,
    // the disabled one included.
    EXPECT_THAT(list, ::testing::HasSubstr("rocks --root"));
    EXPECT_THAT(window.Messages()->toPlainText().toStdString(), ::testing::HasSubstr("Installed."));
}

}  // namespace
}  // namespace qs::tool
