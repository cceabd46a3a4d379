// The running player sends the X server only the rectangles a transition frame changed, copied
// straight into the window's backing store. Whatever the effect's pieces, the screen after the
// transition must be exactly the composed item (quillcrate render of the same show): a wrong
// offset, clip or row in the changed-rectangle path shows up as differing pixels.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <string>
#include <vector>

#include "Player.h"
#include "package/PackageBuilder.h"
#include "show_support.h"

namespace qs {
namespace {

using namespace qs::e2e;

const std::string kQuillcrate = std::string(QS_BIN_DIR) + "/quillcrate";

// A picture in which every pixel differs from its neighbours' rows and columns: gradients under a
// fine checkerboard, so a shifted or missing rectangle cannot go unnoticed.
std::vector<uint8_t> PatternJpeg(int w, int h) {
    EnsureQtCore();
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int check = ((x / 7 + y / 5) % 2) * 60;
            image.setPixel(x, y, qRgb((x * 255 / w + check) % 256, (y * 255 / h + check) % 256, (x + y) % 256));
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::string BuildShow(const test::TempDir& dir, int effect) {
    PackageBuilder b;
    b.Strings.Title = "Screen Updates";
    b.Strings.DefaultEffects = std::string(1, static_cast<char>(effect));
    b.Header.DisplaySeconds = 4;  // the first item is shown directly; the second comes by the effect
    b.Header.EffectSpeed = 8;  // 32 steps at 1024 pixels: many frames of pieces
    b.Header.SizeMode = 1;     // stretched over the screen: every pixel is the picture's
    b.Header.Mute = 1;
    b.Header.DisableTwoMonitors = 1;
    b.Header.LogoTransparentColor = kNoColor;
    ItemEntry item;
    item.Extension = ".jpg";
    b.AddImage(item, PatternJpeg(700, 500));
    b.AddImage(item, PatternJpeg(500, 700));
    const std::string show = dir.File("show-" + std::to_string(effect));
    b.WriteShow(show, std::string(QS_BIN_DIR) + "/quillsaver");
    return show;
}

QImage Render(const std::string& show, int item, int w, int h) {
    const std::string out = show + "-" + std::to_string(item) + ".png";
    const auto r = test::RunProcess({kQuillcrate, "render", show, "--item", std::to_string(item), "--size",
                                     std::to_string(w) + "x" + std::to_string(h), "--defaults", "-o", out});
    EXPECT_EQ(r.status, 0) << r.err;
    return QImage(QString::fromStdString(out)).convertToFormat(QImage::Format_RGB32);
}

int DifferingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    int differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) differ += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
    return differ;
}

class ScreenUpdates : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1); }
    test::TempDir dir;
    test::TempDir config;
};

TEST_P(ScreenUpdates, TheScreenAfterTheTransitionIsExactlyTheComposedItem) {
    const std::string show = BuildShow(dir, GetParam());
    const QImage expected = Render(show, 1, 1024, 768);
    ASSERT_FALSE(expected.isNull());
    test::Player player({show, "/s"});
    ASSERT_TRUE(player.Started());
    const std::string shot = OutputDir() + "/updates-" + std::to_string(GetParam()) + ".png";
    const QImage shown =
        WaitForScreen(shot, [&](const QImage& s) { return DifferingPixels(s, expected) == 0; }, 20s);
    EXPECT_EQ(DifferingPixels(shown, expected), 0) << "see " << shot;
    player.Terminate();
    EXPECT_TRUE(player.WaitForExit(10s));
}

// A plain copy, slides of many pieces, a random pattern of small rectangles, a zoom (scaled copies)
// and a full-frame fade.
INSTANTIATE_TEST_SUITE_P(Effects, ScreenUpdates, ::testing::Values(0, 16, 22, 98, 103, 115));

}  // namespace
}  // namespace qs
