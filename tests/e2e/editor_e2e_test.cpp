// The show editor as a user meets it, under Xvfb: `quillcrate edit FOLDER` opens a folder of
// generated pictures, keys typed into its window (xdotool) reorder two items, set a caption and an
// effect and build the show through the file dialog; the built show is checked with `quillcrate
// list --json` and `quillcrate render`. The show is tried full screen from the selected item and a
// key returns; a mouse drag reorders the grid; closing with unsaved changes asks first.
// Screenshots of the grid with the item panel, the effects tab, a build in progress and the tried
// show go to test-output.
#include <gtest/gtest.h>
#include <signal.h>

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "RunProcess.h"
#include "TestFiles.h"

namespace qs {
namespace {

namespace fs = std::filesystem;
using test::RunProcess;
using namespace std::chrono_literals;

const std::string kQuillcrate = std::string(QS_BIN_DIR) + "/quillcrate";
const std::string kOutput = QS_TEST_OUTPUT_DIR;

// The pictures in name order: solid colours a viewer tells apart, and one large photo-sized noise
// picture last, whose packing keeps the build going long enough to be seen.
const QColor kColours[] = {QColor(220, 30, 30), QColor(30, 200, 60), QColor(40, 60, 220), QColor(230, 210, 40)};

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

std::string Tool(const std::vector<std::string>& args) { return Trimmed(RunProcess(args).out); }

// Keys to the focused window, as typed (XTEST).
void Keys(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
        RunProcess({"xdotool", "key", key});
        std::this_thread::sleep_for(80ms);
    }
}

void Type(const std::string& text) {
    RunProcess({"xdotool", "type", "--delay", "20", text});
    std::this_thread::sleep_for(100ms);
}

void Screenshot(const std::string& name) {
    fs::create_directories(kOutput);
    RunProcess({"import", "-window", "root", kOutput + "/" + name});
}

// The first visible window whose title matches, waiting up to 20 s.
std::string WaitWindow(const std::string& title) {
    const std::string found = Tool({"timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--name", title});
    return found.substr(0, found.find('\n'));
}

QColor CentreOf(const std::string& png) {
    const QImage image(QString::fromStdString(png));
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

bool Near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
}

QImage Screen() {
    const std::string png = kOutput + "/editor-e2e-screen.png";
    fs::create_directories(kOutput);
    RunProcess({"import", "-window", "root", png});
    return QImage(QString::fromStdString(png));
}

// The centre of the pixels near a colour in the left half of the screen (the grid), or (-1, -1).
QPoint GridCellOf(const QImage& image, const QColor& colour) {
    long x0 = 0, y0 = 0, n = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width() / 2; x += 2)
            if (Near(image.pixelColor(x, y), colour)) x0 += x, y0 += y, ++n;
    return n < 200 ? QPoint(-1, -1) : QPoint(static_cast<int>(x0 / n), static_cast<int>(y0 / n));
}

// The share of the screen, or of a part of it (every fourth pixel each way), near a colour.
double ShareOf(const QColor& colour, QRect part = {}) {
    const QImage image = Screen();
    if (image.isNull()) return 0;
    part = part.isNull() ? image.rect() : part & image.rect();
    int near = 0, all = 0;
    for (int y = part.top(); y <= part.bottom(); y += 4)
        for (int x = part.left(); x <= part.right(); x += 4, ++all) near += Near(image.pixelColor(x, y), colour);
    return all ? static_cast<double>(near) / all : 0;
}

class Editor {
public:
    // tmp: the folder for the editor's temporary files, if not the system's.
    explicit Editor(const std::string& folder, const std::string& tmp = {}) {
        std::vector<std::string> env{"QT_QPA_PLATFORM=xcb"};
        if (!tmp.empty()) env.push_back("TMPDIR=" + tmp);
        pid_ = test::SpawnProcess({kQuillcrate, "edit", folder}, test::EnvironmentWith(env));
    }
    ~Editor() {
        if (pid_ > 0) Terminate();
    }
    // SIGTERM; the exit status, or -1 when it did not exit by itself within 5 s (then killed).
    int Terminate() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(50ms);
        if (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            status = -1;
        }
        pid_ = -1;
        return status == -1 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
    // Whether a process the editor started (a show being tried) runs.
    bool HasChild() const { return RunProcess({"pgrep", "-P", std::to_string(pid_)}).status == 0; }

private:
    pid_t pid_ = -1;
};

TEST(EditorEndToEnd, OpenReorderCaptionEffectBuildAndCheckTheShow) {
    test::TempDir dir;
    const std::string folder = dir.File("holiday");
    fs::create_directories(folder);
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i) {
        QImage image(640 + 16 * i, 480, QImage::Format_RGB32);
        image.fill(kColours[i]);
        names.push_back(folder + "/" + std::to_string(i + 1) + "-picture.png");
        ASSERT_TRUE(image.save(QString::fromStdString(names.back())));
    }
    {
        QImage noise(4000, 3000, QImage::Format_RGB32);
        std::mt19937 random(7);
        for (int y = 0; y < noise.height(); ++y) {
            auto* line = reinterpret_cast<uint32_t*>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x) line[x] = 0xFF000000u | (random() & 0xFFFFFFu);
        }
        names.push_back(folder + "/9-noise.jpg");
        ASSERT_TRUE(noise.save(QString::fromStdString(names.back()), "JPEG", 95));
    }

    const std::string tmp = dir.File("tmp");
    fs::create_directories(tmp);
    Editor editor(folder, tmp);
    const std::string window = WaitWindow("quillcrate show editor");
    ASSERT_FALSE(window.empty()) << "the editor's window did not appear";
    ASSERT_TRUE(editor.Running());
    RunProcess({"xdotool", "windowfocus", "--sync", window});
    std::this_thread::sleep_for(700ms);  // the first thumbnails

    // The first item is selected in the grid: one place later, so the second picture leads.
    Keys({"alt+Right"});
    // Its caption and its own effect, in the item panel.
    Keys({"alt+c"});
    Type("Harbour at dawn");
    Keys({"Return", "alt+n"});
    Type("17");
    Keys({"Return"});
    std::this_thread::sleep_for(500ms);
    Screenshot("editor-grid.png");

    // The effects tab: a row chosen by key plays its preview on the show's own pictures.
    Keys({"ctrl+7", "Down", "Down"});
    std::this_thread::sleep_for(450ms);
    Screenshot("editor-effects.png");

    // Build through the file dialog.
    const std::string show = dir.File("holiday-show");
    Keys({"ctrl+b"});
    const std::string dialog = WaitWindow("Build the show");
    ASSERT_FALSE(dialog.empty()) << "no file dialog";
    RunProcess({"xdotool", "windowfocus", "--sync", dialog});
    std::this_thread::sleep_for(300ms);  // the dialog gives its name field the focus
    Keys({"ctrl+a"});
    Type(show);
    Keys({"Return"});
    std::this_thread::sleep_for(400ms);
    Screenshot("editor-build.png");
    for (int i = 0; i < 600 && !fs::exists(show); ++i) std::this_thread::sleep_for(100ms);
    if (!fs::exists(show)) Screenshot("editor-e2e-no-show.png");
    ASSERT_TRUE(fs::exists(show)) << "the build wrote no show (screen in editor-e2e-no-show.png)";

    // The show holds the items in the new order, with the caption and effect on the moved one.
    const auto listed = RunProcess({kQuillcrate, "list", show, "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const QJsonArray items = QJsonDocument::fromJson(QByteArray::fromStdString(listed.out)).object()["images"].toArray();
    ASSERT_EQ(items.size(), 5);
    const int order[] = {1, 0, 2, 3, 4};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(items[i].toObject()["UnpackedSize"].toInteger(), static_cast<qint64>(fs::file_size(names[static_cast<size_t>(order[i])]))) << i;
    EXPECT_EQ(items[1].toObject()["CaptionText"].toString(), "Harbour at dawn");
    EXPECT_EQ(items[1].toObject()["ItemEffectsBytes"].toArray(), QJsonArray({17}));
    EXPECT_EQ(items[0].toObject()["CaptionText"].toString(), "");
    for (int i = 0; i < 2; ++i) {
        const std::string png = dir.File("item" + std::to_string(i) + ".png");
        const auto rendered = RunProcess({kQuillcrate, "render", show, "--item", std::to_string(i), "--size", "320x240",
                                          "--defaults", "-o", png});
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        EXPECT_TRUE(Near(CentreOf(png), kColours[order[i]])) << i << ": " << CentreOf(png).name().toStdString();
    }

    // Try from the selected item (the moved one, second now): the show fills the screen with its
    // picture, and any key brings the editor back.
    RunProcess({"xdotool", "windowfocus", "--sync", window});
    Keys({"ctrl+g", "F5"});
    double share = 0;
    for (int i = 0; i < 100 && (share = ShareOf(kColours[0])) < 0.6; ++i) std::this_thread::sleep_for(200ms);
    Screenshot("editor-try.png");
    EXPECT_GE(share, 0.6) << "the tried show did not fill the screen with the selected picture (editor-try.png)";
    EXPECT_TRUE(editor.HasChild());
    Keys({"space"});
    for (int i = 0; i < 100 && editor.HasChild(); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(editor.HasChild()) << "a key did not end the tried show";
    EXPECT_LT(ShareOf(kColours[0]), 0.2);
    ASSERT_TRUE(editor.Running());

    // Dragged with the mouse onto the first cell, the large photo (grey as a thumbnail) comes first.
    const QColor grey(128, 128, 128), first = kColours[1];
    const QImage before = Screen();
    const QPoint from = GridCellOf(before, grey), to = GridCellOf(before, first);
    ASSERT_NE(from, QPoint(-1, -1)) << "no grey thumbnail in the grid (editor-e2e-screen.png)";
    ASSERT_NE(to, QPoint(-1, -1)) << "no green thumbnail in the grid";
    RunProcess({"xdotool", "mousemove", std::to_string(from.x()), std::to_string(from.y()), "mousedown", "1"});
    for (int step = 1; step <= 8; ++step) {
        const QPoint at = from + (to - from) * step / 8;
        RunProcess({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y())});
        std::this_thread::sleep_for(60ms);
    }
    RunProcess({"xdotool", "mouseup", "1"});
    std::this_thread::sleep_for(400ms);
    const QImage after = Screen();
    EXPECT_TRUE(Near(after.pixelColor(to), grey)) << "the dragged item is not first: " << after.pixelColor(to).name().toStdString();
    const QPoint green = GridCellOf(after, first);
    EXPECT_GT(green.x() + green.y() * 4, to.x() + to.y() * 4) << "the first item did not move on";

    // Closing with the unsaved changes asks first; cancelling keeps the editor open.
    RunProcess({"xdotool", "windowfocus", "--sync", window});
    Keys({"ctrl+q"});
    const bool asked = !WaitWindow("Unsaved changes").empty();
    if (!asked) Screenshot("editor-e2e-no-question.png");
    EXPECT_TRUE(asked) << "closing did not ask (screen in editor-e2e-no-question.png)";
    Keys({"Escape"});
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(editor.Running());

    // A signal (a logout) ends it at once, unsaved changes or not, and its temporary files go
    // (the tried show was built there).
    EXPECT_EQ(editor.Terminate(), 0);
    EXPECT_TRUE(fs::is_empty(tmp)) << "left in " << tmp << ": " << fs::directory_iterator(tmp)->path();
}

// With two monitors, Try plays on the editor's own: the editor moved onto the right monitor tries
// its show there, and the left one keeps showing the desktop.
TEST(EditorEndToEnd, TryPlaysOnTheEditorsOwnMonitor) {
    if (RunProcess({"sh", "-c", "command -v xrandr && command -v xsetroot"}).status != 0)
        GTEST_SKIP() << "xrandr and xsetroot (x11-xserver-utils) make the two monitors";
    // The 1024 x 768 screen as two monitors side by side (RandR 1.5), taken away at the end.
    struct Monitors {
        Monitors() {
            ok = RunProcess({"xrandr", "--setmonitor", "left", "512/135x768/203+0+0", "screen"}).status == 0 &&
                 RunProcess({"xrandr", "--setmonitor", "right", "512/135x768/203+512+0", "none"}).status == 0;
        }
        ~Monitors() {
            RunProcess({"xrandr", "--delmonitor", "right"});
            RunProcess({"xrandr", "--delmonitor", "left"});
        }
        bool ok = false;
    } monitors;
    ASSERT_TRUE(monitors.ok);
    const QColor desktop(48, 96, 160), picture = kColours[2];
    RunProcess({"xsetroot", "-solid", desktop.name().toStdString()});
    test::TempDir dir;
    const std::string folder = dir.File("two");
    fs::create_directories(folder);
    for (int i = 0; i < 2; ++i) {
        QImage image(256, 384, QImage::Format_RGB32);  // a monitor's shape: fitted, it fills one
        image.fill(i == 0 ? picture : kColours[3]);
        ASSERT_TRUE(image.save(QString::fromStdString(folder + "/" + std::to_string(i) + ".png")));
    }
    Editor editor(folder);
    const std::string window = WaitWindow("quillcrate show editor");
    ASSERT_FALSE(window.empty());
    RunProcess({"xdotool", "windowmove", "--sync", window, "560", "40"});
    RunProcess({"xdotool", "windowfocus", "--sync", window});
    std::this_thread::sleep_for(300ms);
    Keys({"ctrl+g", "F5"});
    const QRect left(0, 0, 512, 768), right(512, 0, 512, 768);
    double share = 0;
    for (int i = 0; i < 100 && (share = ShareOf(picture, right)) < 0.8; ++i) std::this_thread::sleep_for(200ms);
    Screenshot("editor-try-monitor.png");
    EXPECT_GE(share, 0.8) << "the show is not on the editor's monitor (editor-try-monitor.png)";
    EXPECT_GE(ShareOf(desktop, left), 0.95) << "the show covered the other monitor too";
    Keys({"Escape"});
    for (int i = 0; i < 100 && editor.HasChild(); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(editor.HasChild());
}

// Outside a graphical session the editor says what it needs instead of failing inside Qt.
TEST(EditorEndToEnd, WithoutADisplayTheEditorSaysWhatItNeeds) {
    const auto run = RunProcess({kQuillcrate, "edit", "."}, {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("needs a graphical session"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace qs
