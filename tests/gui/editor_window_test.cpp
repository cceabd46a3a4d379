// The show editor's window, offscreen: editing several items through the item panel, "mixed"
// values, keyboard reorder and removal with undo, the effect list and its preview on the show's
// own pictures, the modified mark, and a build run through quillcrate with its progress.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <filesystem>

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
    test::TempDir dir;
    EditorWindow window;

    void SetUp() override {
        fs::create_directories(dir.File("pics"));
        for (int i = 0; i < 4; ++i) {
            QImage image(160, 120, QImage::Format_RGB32);
            image.fill(kColours[i]);
            image.save(QString::fromStdString(dir.File("pics/p" + std::to_string(i) + ".png")));
        }
        ASSERT_TRUE(window.OpenPath(QString::fromStdString(dir.File("pics"))));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    std::vector<std::string> Files() {
        std::vector<std::string> files;
        for (const ManifestImage& image : window.Document().Manifest().Images) files.push_back(image.File);
        return files;
    }

    template <class W>
    W* Editor(const char* field) {
        return qobject_cast<W*>(window.ItemPanel()->EditorOf(field));
    }
};

TEST_F(EditorWindowTest, TheItemPanelEditsEverySelectedItemAndUndoTakesItBack) {
    window.SelectRows({0, 2});
    auto* caption = Editor<QLineEdit>("CaptionText");
    ASSERT_NE(caption, nullptr);
    caption->setFocus();
    QTest::keyClicks(caption, "Harbour");
    QTest::keyClick(caption, Qt::Key_Return);
    const auto& images = window.Document().Manifest().Images;
    EXPECT_EQ(images[0].Entry.CaptionText, "Harbour");
    EXPECT_EQ(images[1].Entry.CaptionText, "");
    EXPECT_EQ(images[2].Entry.CaptionText, "Harbour");
    EXPECT_TRUE(window.isWindowModified());
    EXPECT_THAT(window.windowTitle().toStdString(), ::testing::HasSubstr("[*]"));

    // A value the selected items do not share shows as mixed; setting it sets it for all.
    window.SelectRows({1, 2});
    EXPECT_TRUE(caption->text().isEmpty());
    EXPECT_EQ(caption->placeholderText(), "mixed");
    auto* seconds = Editor<QSpinBox>("ItemSeconds");
    window.Document().EditImages({2}, "time", [](ManifestImage& i) { i.SetInt("ItemSeconds", 5); });
    EXPECT_EQ(seconds->text(), "mixed");
    seconds->setValue(12);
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
    EXPECT_EQ(seconds->text(), "the show's");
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
    window.SelectRows({0, 1});
    QTest::keyClick(window.Grid(), Qt::Key_Delete);
    EXPECT_EQ(Files(), (std::vector<std::string>{start[0], start[3]}));
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Files(), start);
}

TEST_F(EditorWindowTest, TheEffectListNamesAllEffectsAndPreviewsOnTheShowsPictures) {
    QListWidget* list = window.EffectList();
    ASSERT_EQ(list->count(), 120);
    for (int r = 0; r < list->count(); ++r) EXPECT_EQ(list->item(r)->checkState(), Qt::Checked) << r;  // a folder's show: all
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
    window.Tabs()->setCurrentIndex(6);
    list->setCurrentRow(9);
    auto* surface = list->parentWidget()->findChild<QtSurface*>("ImgPreviewTrans");
    ASSERT_NE(surface, nullptr);
    QTest::qWait(400);
    for (int i = 0; i < 300 && TransitionBusy; ++i) QTest::qWait(10);
    const uint32_t centre = surface->Pixels().Row(surface->Height() / 2)[surface->Width() / 2];
    EXPECT_EQ(centre & 0xFFFFFF, kColours[0].rgb() & 0xFFFFFF) << std::hex << centre;
}

TEST_F(EditorWindowTest, ABuildRunsQuillcrateAndShowsItsProgressAndMessages) {
    window.Document().EditImages({1}, "caption", [](ManifestImage& i) { i.SetText("CaptionText", "Second"); });
    QSignalSpy done(&window, &EditorWindow::BuildFinished);
    ASSERT_TRUE(window.BuildTo(QString::fromStdString(dir.File("show"))));
    EXPECT_TRUE(window.BuildProgress()->isVisible());
    ASSERT_TRUE(done.wait(60000));
    EXPECT_EQ(done[0][0].toInt(), 0) << window.Messages()->toPlainText().toStdString();
    EXPECT_FALSE(window.BuildProgress()->isVisible());
    const std::string messages = window.Messages()->toPlainText().toStdString();
    // build's own lines: the caption defaults it filled, named by the show's name, and its summary.
    EXPECT_THAT(messages, ::testing::HasSubstr("Untitled show: images[1]: caption defaults filled"));
    EXPECT_THAT(messages, ::testing::HasSubstr("4 images"));
    EXPECT_TRUE(fs::exists(dir.File("show")));

    // A picture the player cannot show fails the build with build's message.
    test::WriteFileBytes(dir.File("pics/p9.png"), {'n', 'o'});
    window.Document().AddFiles({QString::fromStdString(dir.File("pics/p9.png"))}, -1);
    ASSERT_TRUE(window.BuildTo(QString::fromStdString(dir.File("show2"))));
    ASSERT_TRUE(done.wait(60000));
    EXPECT_EQ(done[1][0].toInt(), 1);
    EXPECT_THAT(window.Messages()->toPlainText().toStdString(), ::testing::HasSubstr("images[4] (" + dir.File("pics/p9.png") + ")"));
    EXPECT_FALSE(fs::exists(dir.File("show2")));
}

}  // namespace
}  // namespace qs::tool
