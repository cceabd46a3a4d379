// The running show on a compositor without layer-shell (weston's headless backend, pixman): a
// full-screen xdg toplevel through Qt's Wayland platform, over weston's own panel; with two
// monitors one on each of two outputs (a weston nested in the headless one, as weston 10's
// headless backend makes one output only), and with one monitor the main screen scaled on the
// other output.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <thread>

#include "HeadlessSway.h"
#include "display/Colors.h"
#include "show_support.h"

namespace qs {
namespace {

using namespace std::chrono_literals;
using e2e::Near;
using e2e::Share;

constexpr QRgb kRed = qRgb(220, 30, 30);


// top-left, top-right, bottom-left, bottom-right
constexpr QRgb kQuadrants[] = {kRed, qRgb(30, 180, 30), qRgb(30, 30, 220), qRgb(230, 210, 40)};

// The quadrants in order, or turned half round.
QImage QuadrantsPicture(int width, int height, bool turned = false) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int i = 0; i < 4; ++i)
        painter.fillRect((i % 2) * width / 2, (i / 2) * height / 2, width / 2, height / 2, kQuadrants[turned ? 3 - i : i]);
    return image;
}

// Quadrant i of output, where the picture stretched over it shows kQuadrants[i]: short of the
// picture's inner edges, which JPEG and scaling blur.
QRect Quadrant(const QRect& output, int i) {
    const int w = output.width() / 2, h = output.height() / 2, mx = w / 8, my = h / 8;
    const QRect q(output.left() + (i % 2) * w, output.top() + (i / 2) * h, w, h);
    return q.adjusted(i % 2 ? mx : 0, i / 2 ? my : 0, i % 2 ? 0 : -mx, i / 2 ? 0 : -my);
}

// Pictures stretched over the screen.
PackageBuilder PictureShow(bool twoMonitors, const std::vector<std::vector<uint8_t>>& pictures = {e2e::SolidJpeg(320, 240, kRed)}) {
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
    for (const auto& picture : pictures) b.AddImage(e, picture);
    return b;
}

// Runs the show with /s as the compositor's user.
test::UserProcess RunShow(test::HeadlessWeston& weston, const PackageBuilder& b, const std::string& name) {
    const std::string show = weston.SharedFile(name);
    b.WriteShow(show, std::string(QS_BIN_DIR) + "/quillsaver");
    weston.Share(show);
    return weston.Spawn({show, "/s"});
}

// The show still runs and ends cleanly on SIGTERM.
void EndShow(test::UserProcess& player) {
    EXPECT_TRUE(player.Running()) << player.ErrorText();
    player.Signal(SIGTERM);
    EXPECT_TRUE(player.WaitForExit(10s));
    EXPECT_EQ(player.ExitStatus(), 0) << player.ErrorText();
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

// The cases on two outputs share one nested weston, started by the first of them.
class XdgShow : public ::testing::Test {
protected:
    static void TearDownTestSuite() { twoOutputs_.reset(); }

    static test::HeadlessWeston& TwoOutputs() {
        if (!twoOutputs_)
            twoOutputs_ = std::make_unique<test::HeadlessWeston>(std::vector<test::HeadlessWeston::Size>{{800, 600}, {640, 480}});
        return *twoOutputs_;
    }
    static constexpr QRect kOutputs[] = {{0, 0, 800, 600}, {800, 0, 640, 480}};

private:
    static inline std::unique_ptr<test::HeadlessWeston> twoOutputs_;
};

TEST_F(XdgShow, CoversTheOutputAsAFullScreenToplevelWithoutLayerShell) {
    test::HeadlessWeston weston(800, 600);
    ASSERT_TRUE(weston.Ready()) << weston.Error();
    e2e::EnsureQtCore();
    test::UserProcess player = RunShow(weston, PictureShow(false), "xdg-show");
    ASSERT_TRUE(player.Started());
    const QImage shot = WaitForShot(weston, "xdg-toplevel", [](const QImage& s) { return Share(s, kRed) == 1.0; });
    ASSERT_FALSE(shot.isNull()) << "no screenshot from weston";
    // Edge to edge, over the panel weston's desktop shell keeps at the top.
    EXPECT_EQ(Share(shot, kRed), 1.0) << player.ErrorText();
    EndShow(player);
}

// Two monitors where there is no layer-shell: each screen's toplevel is full screen on its own
// output (the second asks for the second output), both edge to edge over the panels. The outputs
// differ in size, so a window on the wrong one cannot fill the other.
TEST_F(XdgShow, TwoMonitorsCoverTwoOutputsEachWithItsOwnFullScreenToplevel) {
    test::HeadlessWeston& weston = TwoOutputs();
    ASSERT_TRUE(weston.Ready()) << weston.Error();
    e2e::EnsureQtCore();
    test::UserProcess player = RunShow(weston, PictureShow(true), "xdg-two-show");
    ASSERT_TRUE(player.Started());
    const auto covered = [&](const QImage& s) {
        return s.width() >= 1440 && s.height() >= 600 && Share(s, kOutputs[0], kRed) == 1.0 &&
               Share(s, kOutputs[1], kRed) == 1.0;
    };
    const QImage shot = WaitForShot(weston, "xdg-two-outputs", covered);
    ASSERT_FALSE(shot.isNull()) << "no screenshot from weston";
    ASSERT_GE(shot.width(), 1440) << "weston has not both outputs";
    ASSERT_GE(shot.height(), 600);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Share(shot, kOutputs[i], kRed), 1.0) << "output " << i + 1 << " is not covered edge to edge "
                                                       << player.ErrorText();
    EndShow(player);
}

// With the second monitor off the output the show does not use shows the main screen scaled to
// it, edge to edge (no desktop anywhere), and follows it to the next picture. The pictures'
// quadrants tell a scaled main screen from anything else.
TEST_F(XdgShow, WithOneMonitorTheOtherOutputShowsTheMainScreenScaled) {
    test::HeadlessWeston& weston = TwoOutputs();
    ASSERT_TRUE(weston.Ready()) << weston.Error();
    e2e::EnsureQtCore();
    PackageBuilder b = PictureShow(false, {e2e::JpegOf(QuadrantsPicture(320, 240)),
                                           e2e::JpegOf(QuadrantsPicture(320, 240, true))});
    b.Header.DisplaySeconds = 2;
    test::UserProcess player = RunShow(weston, b, "xdg-one-show");
    ASSERT_TRUE(player.Started());
    for (const bool turned : {false, true}) {
        const auto shown = [&](const QImage& s, int output, int quadrant) {
            return Share(s, Quadrant(kOutputs[output], quadrant), kQuadrants[turned ? 3 - quadrant : quadrant]);
        };
        const auto covered = [&](const QImage& s) {
            if (s.width() < 1440 || s.height() < 600) return false;
            for (int i = 0; i < 8; ++i)
                if (shown(s, i / 4, i % 4) != 1.0) return false;
            return true;
        };
        const std::string name = std::string("xdg-one-show-picture-") + (turned ? "2" : "1");
        const QImage shot = WaitForShot(weston, name, covered);
        ASSERT_FALSE(shot.isNull()) << "no screenshot from weston";
        ASSERT_GE(shot.width(), 1440) << "weston has not both outputs";
        ASSERT_GE(shot.height(), 600);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(shown(shot, i / 4, i % 4), 1.0) << "picture " << turned + 1 << ", output " << i / 4 + 1
                                                     << ", quadrant " << i % 4 << " " << player.ErrorText();
    }
    EndShow(player);
}

}  // namespace
}  // namespace qs
