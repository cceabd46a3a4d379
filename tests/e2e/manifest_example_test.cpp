// docs/manifest.md's minimal example as it stands in the page: built by quillcrate with the
// player next to it, run full-screen under Xvfb, both pictures and the caption seen on the
// screen, and ended by a key as the page says.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Player.h"
#include "show_support.h"

namespace qs {
namespace {

using namespace qs::e2e;

constexpr QRgb kBeach = qRgb(240, 160, 40);
constexpr QRgb kHills = qRgb(30, 60, 220);

// The first ```toml block after the heading.
std::string TomlBlockAfter(const std::string& page, const std::string& heading) {
    const auto at = page.find(heading);
    if (at == std::string::npos) return {};
    const auto open = page.find("```toml\n", at);
    if (open == std::string::npos) return {};
    const auto begin = open + 8;
    return page.substr(begin, page.find("```", begin) - begin);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void SavePicture(const std::string& path, QRgb rgb, const char* format) {
    EnsureQtCore();
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(rgb);
    ASSERT_TRUE(image.save(QString::fromStdString(path), format, 100));
}

int CountNear(const QImage& s, const QRect& area, QRgb rgb, int tolerance) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += Near(s.pixel(x, y), rgb, tolerance);
    return n;
}

TEST(ManifestExample, TheMinimalExampleBuildsAndRuns) {
    const std::string toml = TomlBlockAfter(ReadText(std::string(QS_SOURCE_DIR) + "/docs/manifest.md"),
                                            "## Minimal example");
    ASSERT_NE(toml.find("[[images]]"), std::string::npos) << "no example found in docs/manifest.md";
    test::TempDir dir, config;
    test::WriteFileBytes(dir.File("show.toml"), std::vector<uint8_t>(toml.begin(), toml.end()));
    SavePicture(dir.File("beach.jpg"), kBeach, "JPEG");
    SavePicture(dir.File("hills.png"), kHills, "PNG");

    const std::string show = dir.File("my-first-show");
    const auto built = test::RunProcess({std::string(QS_BIN_DIR) + "/quillcrate", "build", dir.File("show.toml"), "-o", show});
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_NE(built.out.find("images[0]: caption defaults filled"), std::string::npos) << built.out;

    XdoTool({"mousemove", "500", "400"});
    test::Player player({show, "/s"}, {"XDG_CONFIG_HOME=" + config.Path()});
    ASSERT_TRUE(player.Started());
    // 640 x 480 fits a 1024 x 768 screen exactly; the caption sits 40 pixels above the bottom edge,
    // centred.
    const QImage first = WaitForScreen(OutputDir() + "/manifest-example-first.png",
                                       [](const QImage& s) { return Near(s.pixel(512, 384), kBeach); }, 15s);
    ASSERT_TRUE(Near(first.pixel(512, 384), kBeach));
    const QRect captionArea(300, 660, 424, 100);
    EXPECT_GT(CountNear(first, captionArea, qRgb(0xFF, 0xFF, 0xFF), 40), 50) << "white caption text";
    EXPECT_GT(CountNear(first, captionArea, qRgb(0x20, 0x20, 0x30), 8), 500) << "dark caption box";

    // The second picture, whole once its transition has ended.
    auto wholeHills = [](const QImage& s) {
        for (QPoint p : {QPoint(512, 384), QPoint(5, 5), QPoint(1018, 5), QPoint(5, 762), QPoint(1018, 762)})
            if (!Near(s.pixel(p), kHills)) return false;
        return true;
    };
    EXPECT_TRUE(wholeHills(WaitForScreen(OutputDir() + "/manifest-example-second.png", wholeHills, 20s)));

    XdoTool({"key", "space"});
    EXPECT_TRUE(player.WaitForExit(10s)) << "a key ends the show";
}

}  // namespace
}  // namespace qs
