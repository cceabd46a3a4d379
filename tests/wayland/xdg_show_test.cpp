// The running show on a compositor without layer-shell (weston's headless backend, pixman): a
// full-screen xdg toplevel through Qt's Wayland platform, over weston's own panel; with two
// monitors one on each of two outputs (a weston nested in the headless one, as weston 10's
// headless backend makes one output only).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <chrono>
#include <filesystem>
#include <functional>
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

// The share of samples of area (every 8th pixel both ways and its last row and column) near colour.
double Share(const QImage& s, const QRect& area, QRgb colour) {
    int hits = 0, total = 0;
    auto sample = [&](int x, int y) { ++total, hits += Near(s.pixel(x, y), colour); };
    for (int y = area.top(); y <= area.bottom(); y += 8)
        for (int x = area.left(); x <= area.right(); x += 8) sample(x, y);
    for (int x = area.left(); x <= area.right(); ++x) sample(x, area.bottom());
    for (int y = area.top(); y <= area.bottom(); ++y) sample(area.right(), y);
    return static_cast<double>(hits) / total;
}
double Share(const QImage& s, QRgb colour) { return Share(s, s.rect(), colour); }

PackageBuilder RedShow(bool twoMonitors) {
    PackageBuilder b;
    b.Strings.Title = "Xdg Show";
    b.Header.DisplaySeconds = 30;
    b.Header.Mute = 1;
    b.Header.ExitEsc = 1;
    b.Header.DisableTwoMonitors = twoMonitors ? 0 : 1;
    b.Header.LogoTransparentColor = kNoColor;
    ItemEntry e;
    e.Extension = ".jpg";
    e.ItemSizeMode = 1;  // stretched over the screen
    b.AddImage(e, e2e::SolidJpeg(320, 240, kRed));
    return b;
}

// Screenshots of weston's outputs (one image, the outputs in their places) until ok holds or 20 s
// pass; the last is kept under name.
QImage WaitForShot(test::HeadlessWeston& weston, const std::string& name, const std::function<bool(const QImage&)>& ok) {
    QImage shot;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
        shot.loadFromData(QByteArray::fromStdString(weston.Screenshot()), "PNG");
        shot = shot.convertToFormat(QImage::Format_RGB32);
        if (!shot.isNull() && ok(shot)) break;
        std::this_thread::sleep_for(100ms);
    }
    if (!shot.isNull()) {
        const std::string dir = std::string(QS_TEST_OUTPUT_DIR) + "/wayland";
        std::filesystem::create_directories(dir);
        shot.save(QString::fromStdString(dir + "/" + name + ".png"));
    }
    return shot;
}

TEST(XdgShow, CoversTheOutputAsAFullScreenToplevelWithoutLayerShell) {
    test::HeadlessWeston weston(800, 600);
    ASSERT_TRUE(weston.Ready()) << weston.Error();
    e2e::EnsureQtCore();
    PackageBuilder b = RedShow(false);
    const std::string show = weston.SharedFile("xdg-show");
    b.WriteShow(show, std::string(QS_BIN_DIR) + "/quillsaver");
    weston.Share(show);

    test::UserProcess player = weston.Spawn({show, "/s"});
    ASSERT_TRUE(player.Started());
    const QImage shot = WaitForShot(weston, "xdg-toplevel", [](const QImage& s) { return Share(s, kRed) == 1.0; });
    ASSERT_FALSE(shot.isNull()) << "no screenshot from weston";
    // Edge to edge, over the panel weston's desktop shell keeps at the top.
    EXPECT_EQ(Share(shot, kRed), 1.0) << player.ErrorText();
    EXPECT_TRUE(player.Running()) << player.ErrorText();
    player.Signal(SIGTERM);
    EXPECT_TRUE(player.WaitForExit(10s));
    EXPECT_EQ(player.ExitStatus(), 0) << player.ErrorText();
}

// Two monitors where there is no layer-shell: each screen's toplevel is full screen on its own
// output (the second asks for the second output), both edge to edge over the panels. The outputs
// differ in size, so a window on the wrong one cannot fill the other.
TEST(XdgShow, TwoMonitorsCoverTwoOutputsEachWithItsOwnFullScreenToplevel) {
    test::HeadlessWeston weston({{800, 600}, {640, 480}});
    ASSERT_TRUE(weston.Ready()) << weston.Error();
    e2e::EnsureQtCore();
    PackageBuilder b = RedShow(true);
    const std::string show = weston.SharedFile("xdg-two-show");
    b.WriteShow(show, std::string(QS_BIN_DIR) + "/quillsaver");
    weston.Share(show);

    test::UserProcess player = weston.Spawn({show, "/s"});
    ASSERT_TRUE(player.Started());
    const QRect outputs[] = {{0, 0, 800, 600}, {800, 0, 640, 480}};
    const auto covered = [&](const QImage& s) {
        return s.width() >= 1440 && s.height() >= 600 && Share(s, outputs[0], kRed) == 1.0 &&
               Share(s, outputs[1], kRed) == 1.0;
    };
    const QImage shot = WaitForShot(weston, "xdg-two-outputs", covered);
    ASSERT_FALSE(shot.isNull()) << "no screenshot from weston";
    ASSERT_GE(shot.width(), 1440) << "weston has not both outputs";
    ASSERT_GE(shot.height(), 600);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Share(shot, outputs[i], kRed), 1.0) << "output " << i + 1 << " is not covered edge to edge "
                                                      << player.ErrorText();
    EXPECT_TRUE(player.Running()) << player.ErrorText();
    player.Signal(SIGTERM);
    EXPECT_TRUE(player.WaitForExit(10s));
    EXPECT_EQ(player.ExitStatus(), 0) << player.ErrorText();
}

}  // namespace
}  // namespace qs
