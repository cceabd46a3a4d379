// The running show on a compositor without layer-shell (weston's headless backend, pixman): a
// full-screen xdg toplevel through Qt's Wayland platform, over weston's own panel.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "HeadlessSway.h"
#include "display/Colors.h"
#include "show_support.h"

namespace qs {
namespace {

using namespace std::chrono_literals;
using e2e::Near;

constexpr QRgb kRed = qRgb(220, 30, 30);

// The share of samples (every 8th pixel both ways and the last row and column) near colour.
double Share(const QImage& s, QRgb colour) {
    int hits = 0, total = 0;
    auto sample = [&](int x, int y) { ++total, hits += Near(s.pixel(x, y), colour); };
    for (int y = 0; y < s.height(); y += 8)
        for (int x = 0; x < s.width(); x += 8) sample(x, y);
    for (int x = 0; x < s.width(); ++x) sample(x, s.height() - 1);
    for (int y = 0; y < s.height(); ++y) sample(s.width() - 1, y);
    return static_cast<double>(hits) / total;
}

TEST(XdgShow, CoversTheOutputAsAFullScreenToplevelWithoutLayerShell) {
    test::HeadlessWeston weston(800, 600);
    ASSERT_TRUE(weston.Ready()) << weston.Error();
    e2e::EnsureQtCore();
    PackageBuilder b;
    b.Strings.Title = "Xdg Show";
    b.Header.DisplaySeconds = 30;
    b.Header.Mute = 1;
    b.Header.ExitEsc = 1;
    b.Header.DisableTwoMonitors = 1;
    b.Header.LogoTransparentColor = kNoColor;
    ItemEntry e;
    e.Extension = ".jpg";
    e.ItemSizeMode = 1;  // stretched over the screen
    b.AddImage(e, e2e::SolidJpeg(320, 240, kRed));
    const std::string show = weston.SharedFile("xdg-show");
    b.WriteShow(show, std::string(QS_BIN_DIR) + "/quillsaver");
    weston.Share(show);

    test::UserProcess player = weston.Spawn({show, "/s"});
    ASSERT_TRUE(player.Started());
    QImage shot;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
        shot.loadFromData(QByteArray::fromStdString(weston.Screenshot()), "PNG");
        if (!shot.isNull() && Share(shot.convertToFormat(QImage::Format_RGB32), kRed) == 1.0) break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(shot.isNull()) << "no screenshot from weston";
    const std::string dir = std::string(QS_TEST_OUTPUT_DIR) + "/wayland";
    std::filesystem::create_directories(dir);
    shot.save(QString::fromStdString(dir + "/xdg-toplevel.png"));
    // Edge to edge, over the panel weston's desktop shell keeps at the top.
    EXPECT_EQ(Share(shot.convertToFormat(QImage::Format_RGB32), kRed), 1.0) << player.ErrorText();
    EXPECT_TRUE(player.Running()) << player.ErrorText();
    player.Signal(SIGTERM);
    EXPECT_TRUE(player.WaitForExit(10s));
    EXPECT_EQ(player.ExitStatus(), 0) << player.ErrorText();
}

}  // namespace
}  // namespace qs
