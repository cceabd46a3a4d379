// The show editor at a 1.5 scale factor with a large system font: on every tab, every label,
// button and field is at least as large as its text needs (nothing cut), and the grid's cells
// grow with the font.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <filesystem>

#include "TestFiles.h"
#include "editor/EditorWindow.h"

namespace qs::tool {
namespace {

template <class W>
void ExpectWhole(QWidget* page, const QString& tab) {
    for (W* w : page->findChildren<W*>()) {
        if (!w->isVisibleTo(page)) continue;
        const QSize need = w->minimumSizeHint().isValid() ? w->minimumSizeHint() : w->sizeHint();
        EXPECT_GE(w->width(), need.width()) << tab.toStdString() << ": " << w->metaObject()->className() << " "
                                            << w->objectName().toStdString();
        EXPECT_GE(w->height(), need.height()) << tab.toStdString() << ": " << w->metaObject()->className();
    }
}

TEST(EditorScale, NothingIsCutAtOneAndAHalfWithALargeFont) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.File("pics"));
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    image.save(QString::fromStdString(dir.File("pics/a.jpg")));
    EditorWindow window;
    ASSERT_TRUE(window.OpenPath(QString::fromStdString(dir.File("pics"))));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_GE(window.devicePixelRatioF(), 1.5);
    for (int i = 0; i < window.Tabs()->count(); ++i) {
        window.Tabs()->setCurrentIndex(i);
        QApplication::processEvents();
        auto* scroll = qobject_cast<QScrollArea*>(window.Tabs()->widget(i));
        ASSERT_NE(scroll, nullptr);
        QWidget* page = scroll->widget();
        const QString tab = window.Tabs()->tabText(i);
        ExpectWhole<QLabel>(page, tab);
        ExpectWhole<QAbstractButton>(page, tab);
        ExpectWhole<QComboBox>(page, tab);
        ExpectWhole<QSpinBox>(page, tab);
    }
    // A grid cell holds its number and file name in the large font.
    const QSize cell = window.Grid()->sizeHintForIndex(window.Document().index(0));
    EXPECT_GE(cell.height(), window.Grid()->fontMetrics().height() * 7);
}

}  // namespace
}  // namespace qs::tool

int main(int argc, char** argv) {
    qputenv("QT_SCALE_FACTOR", "1.5");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * 1.4);  // a large system font
    QApplication::setFont(font);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
