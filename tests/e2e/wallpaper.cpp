// F2 in the running saver under Xvfb: the wallpaper file from the packaged picture, GNOME's
// settings (a keyfile backend in the test's own config folder) and the X root window afterwards.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Player.h"
#include "display/Colors.h"
#include "show_support.h"

namespace qs {
namespace {

using namespace qs::e2e;
using test::Player;

constexpr QRgb kBackground = qRgb(0, 128, 64);

// A 200 x 150 picture of four coloured quarters, so place and orientation show.
QImage Quarters() {
    QImage image(200, 150, QImage::Format_RGB32);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x)
            image.setPixel(x, y, x < 100 ? (y < 75 ? qRgb(230, 20, 20) : qRgb(20, 210, 30))
                                         : (y < 75 ? qRgb(20, 30, 220) : qRgb(240, 220, 20)));
    return image;
}

std::vector<uint8_t> PngBytes(const QImage& image) {
    EnsureQtCore();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

// One PNG item shown unscaled and centred; the keyboard ends the saver (F2 needs that).
std::string BuildShow(const test::TempDir& dir) {
    PackageBuilder b;
    b.Strings.Title = "E2E Wallpaper";
    PackageHeader& h = b.Header;
    h.DisplaySeconds = 60;
    h.SizeMode = 0;  // "Stretch" 0: a centred wallpaper
    h.BackColor1 = h.BackColor2 = ColorValue(qRed(kBackground), qGreen(kBackground), qBlue(kBackground));
    h.Mute = 1;
    h.ExitKeyboard = 1;
    h.DisableTwoMonitors = 1;
    h.AllowPresentation = 1;
    h.LogoTransparentColor = kNoColor;
    ItemEntry item;
    item.Extension = ".png";
    item.ItemSizeMode = 2;
    b.AddImage(item, PngBytes(Quarters()));
    const std::string show = dir.File("wallpaper-show");
    b.WriteShow(show, std::string(QS_BIN_DIR) + "/quillsaver");
    return show;
}

std::string GSettingsGet(const std::vector<std::string>& env, const std::string& key) {
    auto r = test::RunProcess({"gsettings", "get", "org.gnome.desktop.background", key}, env);
    while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
    return r.out;
}

TEST(Wallpaper, F2MakesThePackagedPictureTheWallpaperAndTheSaverGoesOn) {
    test::TempDir dir, config, data;
    const std::vector<std::string> env{"XDG_CONFIG_HOME=" + config.Path(), "XDG_DATA_HOME=" + data.Path(),
                                       "GSETTINGS_BACKEND=keyfile"};
    XdoTool({"mousemove", "500", "400"});
    Player player({BuildShow(dir), "/s"}, env);
    ASSERT_TRUE(player.Started());
    const QImage shown = WaitForScreen(OutputDir() + "/wallpaper-shown.png",
                                       [](const QImage& s) { return Near(s.pixel(412, 309), qRgb(230, 20, 20)); }, 15s);
    ASSERT_TRUE(Near(shown.pixel(412, 309), qRgb(230, 20, 20)));

    XdoTool({"key", "F2"});
    const std::string file = data.Path() + "/lumoquill/Screen Saver Wallpaper.bmp";
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(player.Running()) << "F2 does not end the saver";
    // The note shows over the picture until the next item.
    const QImage note = Screenshot(OutputDir() + "/wallpaper-note.png");
    bool white = false;
    for (int x = 100; x < 140 && !white; ++x) white = note.pixel(x, 201) == qRgb(255, 255, 255);
    EXPECT_TRUE(white) << "the note's white background at (100, 200)";

    // The file is the packaged picture, pixel for pixel, at its own size.
    const QImage written(QString::fromStdString(file), "BMP");
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32), Quarters());

    // GNOME's settings name the file and the centred option.
    const std::string uri = "'file://" + QUrl::fromLocalFile(QString::fromStdString(file)).path(QUrl::FullyEncoded).toStdString() + "'";
    EXPECT_EQ(GSettingsGet(env, "picture-uri"), uri);
    EXPECT_EQ(GSettingsGet(env, "picture-uri-dark"), uri);
    EXPECT_EQ(GSettingsGet(env, "picture-options"), "'centered'");

    // After the saver ends the root window shows the picture, centred on black.
    XdoTool({"key", "Escape"});
    ASSERT_TRUE(player.WaitForExit(10s));
    EXPECT_EQ(player.ExitStatus(), 0);
    const QImage root = Screenshot(OutputDir() + "/wallpaper-root.png");
    ASSERT_EQ(root.size(), QSize(1024, 768));
    const int left = (1024 - 200) / 2, top = (768 - 150) / 2;
    for (int y = 0; y < 150; y += 7)
        for (int x = 0; x < 200; x += 7)
            ASSERT_EQ(root.pixel(left + x, top + y), Quarters().pixel(x, y)) << x << "," << y;
    EXPECT_EQ(root.pixel(left - 1, top), qRgb(0, 0, 0));
    EXPECT_EQ(root.pixel(5, 5), qRgb(0, 0, 0));
}

}  // namespace
}  // namespace qs
