// The settings dialog's effect preview with real Qt widgets, timer and dispatcher (offscreen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QListWidget>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTest>

#include "EngineFlags.h"
#include "Pump.h"
#include "platform/QtSurface.h"
#include "trans/EffectSelection.h"
#include "trans/Transition.h"
#include "ui/CfgBox.h"
#include "ui/PreviewTrans.h"

namespace qs {
namespace {

// Runs the event loop until done() or about 20 s.
template <class Done>
bool RunUntil(Done done) {
    // False means the time ran out, so callers assert on the result instead of going on with a
    // preview that never started or ended.
    return test::PumpUntil(done, 20000);
}

// Supplies what PreviewTrans needs from the dialog: a list with one row per effect and a frame to
// draw in. The tests choose a row, pump the event loop and follow the preview through the
// process-wide TransitionBusy, which turns true when an effect starts and false when it has
// finished.
class PreviewTransTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The flags are shared by the whole process, so whatever an earlier test left set is
        // cleared first.
        test::ClearTransitionFlags();
        // Effect ids start at 1 and rows at 0, so row 4 is effect 5.
        for (int id = 1; id <= kEffectCount; ++id) list.addItem(QString::fromLatin1(EffectName(id).data()));
        // The picture sits one pixel inside the frame on each side: 121 x 97 leaves 119 x 95 at
        // (1, 1).
        frame.setGeometry(0, 0, 121, 97);
    }

    // Declared first so that it is destroyed last: the list and the frame detach themselves from
    // it before it would delete its children.
    QWidget window;
    QListWidget list{&window};
    QFrame frame{&window};
};

TEST_F(PreviewTransTest, StaysEmptyUntilAClick) {
    PreviewTrans preview(&list, &frame);
    EXPECT_EQ(preview.Picture()->objectName(), "ImgPreviewTrans");
    EXPECT_EQ(preview.Picture()->geometry(), QRect(1, 1, 119, 95));
    test::PumpFor(500);
    EXPECT_FALSE(TransitionBusy);
    Bitmap32 black(119, 95);
    for (int y = 0; y < 95; ++y)
        for (int x = 0; x < 119; ++x) black.SetPixel(x, y, 0xFF000000u);
    EXPECT_EQ(preview.Picture()->Pixels(), black);
}

TEST_F(PreviewTransTest, ClickPlaysTheRowsEffectToTheSamplesInTurn) {
    PreviewTrans preview(&list, &frame);
    list.setCurrentRow(4);  // "Slide From Left"
    // Wait for the start before waiting for the end. The flag is still false right after the row
    // changes, so waiting only for the end would succeed at once.
    ASSERT_TRUE(RunUntil([] { return TransitionBusy.load(); })) << "the timer never started the preview";
    EXPECT_EQ(TransitionSteps, 32);
    ASSERT_TRUE(RunUntil([] { return !TransitionBusy; }));
    EXPECT_EQ(preview.Picture()->Pixels(), EffectPreview::SamplePicture(0));
    list.setCurrentRow(9);  // "Door Open"
    ASSERT_TRUE(RunUntil([] { return TransitionBusy.load(); }));
    ASSERT_TRUE(RunUntil([] { return !TransitionBusy; }));
    // The samples take turns: the first play ends on sample 0, this one on sample 1.
    EXPECT_EQ(preview.Picture()->Pixels(), EffectPreview::SamplePicture(1));

    // What the widget paints is the sample picture too.
    QImage shown = preview.Picture()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(119, 95));
    const Bitmap32 sample = EffectPreview::SamplePicture(1);
    // The first and last pixels of the 119 x 95 picture and one inside it. Alpha is masked off
    // because only the colours are compared.
    for (QPoint p : {QPoint(0, 0), QPoint(60, 40), QPoint(118, 94)})
        EXPECT_EQ(shown.pixel(p) & 0xFFFFFFu, sample.Pixel(p.x(), p.y()) & 0xFFFFFFu) << p.x() << "," << p.y();
    QDir().mkpath(QS_TEST_OUTPUT_DIR "/preview_trans");
    frame.grab().save(QS_TEST_OUTPUT_DIR "/preview_trans/door-open-done.png");
}

TEST_F(PreviewTransTest, ClosingMidPreviewEndsTheWorker) {
    {
        PreviewTrans preview(&list, &frame);
        list.setCurrentRow(13);  // "Falling Columns", about a second at 10 ms a frame
        ASSERT_TRUE(RunUntil([] { return TransitionBusy.load(); }));
    }
    // Checked without pumping the event loop, so the destructor itself must have ended the running
    // effect before it returned.
    EXPECT_FALSE(TransitionBusy);
}

// Real mouse events on the list: each click (a double-click's second press included) plays the
// clicked row once; tabbing into the list plays nothing.
class PreviewClicksTest : public PreviewTransTest {
protected:
    void SetUp() override {
        // Fills the list before it is laid out and shown.
        PreviewTransTest::SetUp();
        list.setGeometry(0, 100, 209, 105);
        window.resize(240, 220);
        window.show();
        test::PumpFor(50);
    }
    QPoint RowCentre(int row) {
        // Scroll first: the list is only 105 pixels high, and a click must land on a row that is
        // in view.
        list.scrollToItem(list.item(row));
        return list.visualItemRect(list.item(row)).center();
    }
    // Item views take their mouse events on the viewport, and visualItemRect uses its coordinates
    // too.
    QWidget* Viewport() { return list.viewport(); }
};

TEST_F(PreviewClicksTest, AClickOnANewRowPlaysItOnceEvenWhenATickFallsBetweenPressAndRelease) {
    PreviewTrans preview(&list, &frame);
    const QPoint at = RowCentre(13);  // "Falling Columns", about a second
    // Press and release are sent separately so that the preview's timer can tick between them.
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(RunUntil([] { return TransitionBusy.load(); })) << "the press played nothing";
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(TransitionAbort) << "the release stopped the preview the press had started";
    EXPECT_FALSE(preview.Logic().Requested()) << "the release asked for a second preview";
    ASSERT_TRUE(RunUntil([] { return !TransitionBusy; }));
    EXPECT_EQ(preview.Picture()->Pixels(), EffectPreview::SamplePicture(0));
    // Leaves time for a second play to start, if one had been asked for.
    test::PumpFor(500);
    EXPECT_FALSE(TransitionBusy) << "one click played twice";
}

TEST_F(PreviewClicksTest, TheSecondPressOfADoubleClickPlaysAgain) {
    PreviewTrans preview(&list, &frame);
    const QPoint at = RowCentre(4);  // "Slide From Left"
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(RunUntil([] { return TransitionBusy.load(); }));
    // The second click within the double-click time arrives as a double-click.
    QMouseEvent second(QEvent::MouseButtonDblClick, at, Viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    // Delivered before the call returns, while the first effect is still running, so the request
    // has to be kept until that effect ends.
    QCoreApplication::sendEvent(Viewport(), &second);
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(preview.Logic().Requested()) << "the second click asked for nothing";
    ASSERT_TRUE(RunUntil([] { return !TransitionBusy; }));
    // Busy again after having been idle is what proves a second play; it ends on sample 1.
    ASSERT_TRUE(RunUntil([] { return TransitionBusy.load(); })) << "the second click played nothing";
    ASSERT_TRUE(RunUntil([] { return !TransitionBusy; }));
    EXPECT_EQ(preview.Picture()->Pixels(), EffectPreview::SamplePicture(1));
}

TEST_F(PreviewClicksTest, TabbingIntoTheListPlaysNothingButAnArrowKeyDoes) {
    auto* before = new QLineEdit(&window);
    before->setGeometry(0, 0, 50, 20);
    before->show();
    QWidget::setTabOrder(before, &list);
    PreviewTrans preview(&list, &frame);
    // A widget gets keyboard focus only in the active window.
    window.activateWindow();
    before->setFocus();
    test::PumpFor(50);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(list.hasFocus());
    test::PumpFor(500);
    EXPECT_FALSE(preview.Logic().Requested());
    EXPECT_FALSE(TransitionBusy) << "focus alone played an effect";
    // The arrow key changes the current row, which focus alone does not.
    QTest::keyClick(&list, Qt::Key_Down);
    ASSERT_TRUE(RunUntil([] { return TransitionBusy.load(); })) << "a row chosen by key played nothing";
    ASSERT_TRUE(RunUntil([] { return !TransitionBusy; }));
}

TEST(PreviewInDialog, EffectsTabPlaysTheClickedRow) {
    test::ClearTransitionFlags();
    CfgBox dialog;
    dialog.PageControl()->setCurrentIndex(2);
    dialog.show();
    auto* list = dialog.findChild<QListWidget*>("lbEffects");
    auto* picture = dialog.findChild<QtSurface*>("ImgPreviewTrans");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(picture, nullptr) << "the Effects tab has no preview surface";
    list->setCurrentRow(13);  // "Falling Columns"
    ASSERT_TRUE(RunUntil([] { return TransitionBusy.load(); }));
    // The effect lasts about a second, so the image saved below catches it part way.
    test::PumpFor(400);
    QDir().mkpath(QS_TEST_OUTPUT_DIR "/preview_trans");
    dialog.grab().save(QS_TEST_OUTPUT_DIR "/preview_trans/effects-tab-mid-preview.png");
    ASSERT_TRUE(RunUntil([] { return !TransitionBusy; }));
    EXPECT_EQ(picture->Pixels(), EffectPreview::SamplePicture(0));
}

}  // namespace
}  // namespace qs

// The application lives on main's stack: a static one is destroyed after Qt's own statics and
// crashes the program at exit.
int main(int argc, char** argv) {
    // QApplication picks its platform plugin when it is built, so this has to come first. A value
    // already set, such as one for Xvfb, is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
