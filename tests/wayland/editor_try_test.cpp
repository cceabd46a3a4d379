// The show editor's Try on Wayland, under a private headless sway with two outputs and no X server:
// `quillcrate edit FOLDER` runs as a Qt Wayland window on the second output, keys typed through a
// virtual keyboard select an item and press F5, the tried show covers the editor's output edge to
// edge with the selected picture (and the other output with the same one), and a key ends the show
// and leaves the editor running, its window shown again where it was and taking keys; quitting it
// takes its temporary folder away. Screenshots (grim) are kept in build/test-output/wayland/.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "HeadlessSway.h"
#include "show_support.h"

namespace qs {
namespace {

using namespace std::chrono_literals;
using e2e::Near;
using e2e::Share;
using test::HeadlessSway;
using test::OutputRect;
using test::UserProcess;

// The pictures in name order, in the shape of both outputs (4:3): fitted, each fills an output.
constexpr QRgb kColours[] = {qRgb(220, 30, 30), qRgb(30, 200, 60), qRgb(40, 60, 220), qRgb(230, 210, 40)};

std::string OutputDir() {
    const std::string dir = std::string(QS_TEST_OUTPUT_DIR) + "/wayland";
    std::filesystem::create_directories(dir);
    return dir;
}

bool WaitUntil(const std::function<bool()>& ok, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ok()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The share of pixels (every 4th both ways) the two screenshots have alike.
double Alike(const QImage& a, const QImage& b) {
    if (a.isNull() || a.size() != b.size()) return 0;
    int same = 0, total = 0;
    for (int y = 0; y < a.height(); y += 4)
        for (int x = 0; x < a.width(); x += 4, ++total) same += Near(a.pixel(x, y), b.pixel(x, y), 4);
    return static_cast<double>(same) / total;
}

// Processes whose parent is `parent` and whose program's name is `name` (the show being tried).
int ChildrenNamed(pid_t parent, const std::string& name) {
    int found = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        std::ifstream status(entry.path() / "status");
        std::string line;
        pid_t ppid = -1;
        while (std::getline(status, line))
            if (line.starts_with("PPid:")) ppid = std::stoi(line.substr(5));
        if (ppid != parent) continue;
        std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
        std::string program;
        std::getline(cmdline, program, '\0');
        found += std::filesystem::path(program).filename() == name;
    }
    return found;
}

// The editor's temporary folders in `folder`.
int TemporaryFolders(const std::string& folder) {
    int found = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        found += entry.path().filename().string().starts_with("quillcrate-");
    return found;
}

// A window of sway's tree: the output it is on and whether it is shown.
struct Placed {
    std::string output;
    bool visible = false;
};

class EditorTry : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        e2e::EnsureQtCore();
        sway_ = new HeadlessSway({{800, 600}, {640, 480}});
        if (!sway_->Ready()) return;
        // quillcrate builds the tried show on the player beside it.
        sway_->ShareProgram(std::string(QS_BIN_DIR) + "/quillsaver");
        quillcrate_ = new std::string(sway_->ShareProgram(std::string(QS_BIN_DIR) + "/quillcrate"));
    }
    static void TearDownTestSuite() {
        delete quillcrate_, delete sway_;
        quillcrate_ = nullptr, sway_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(sway_->Ready()) << sway_->Error();
        for (const OutputRect& o : sway_->Outputs())
            if (o.active) outputs_.push_back(o);
        ASSERT_EQ(outputs_.size(), 2u);
    }

    // A folder of solid pictures the compositor's user can read.
    static std::string MakeFolder() {
        const std::string folder = sway_->SharedFile("pictures");
        std::filesystem::create_directories(folder);
        sway_->Share(folder);
        for (size_t i = 0; i < std::size(kColours); ++i) {
            QImage image(320, 240, QImage::Format_RGB32);
            image.fill(kColours[i]);
            const std::string path = folder + "/" + std::to_string(i + 1) + "-picture.png";
            if (!image.save(QString::fromStdString(path))) return {};
            ::chmod(path.c_str(), 0644);
        }
        return folder;
    }

    static QImage Grab(const OutputRect& o, const std::string& saveAs = {}) {
        QImage image;
        image.loadFromData(QByteArray::fromStdString(sway_->Grab(o)), "PPM");
        image = image.convertToFormat(QImage::Format_RGB32);
        if (!saveAs.empty() && !image.isNull()) image.save(QString::fromStdString(OutputDir() + "/" + saveAs));
        return image;
    }

    // Polls the output until ok holds or the limit passes; the last screenshot, saved as saveAs.
    static QImage WaitForShot(const OutputRect& o, const std::string& saveAs, const std::function<bool(const QImage&)>& ok,
                              std::chrono::milliseconds limit = 20s) {
        QImage shot;
        WaitUntil([&] { return ok(shot = Grab(o)); }, limit);
        if (!shot.isNull()) shot.save(QString::fromStdString(OutputDir() + "/" + saveAs));
        return shot;
    }

    // The process's window in sway's tree (layer surfaces are not in it); no output when none.
    static Placed WindowOf(pid_t pid) {
        Placed found;
        std::function<void(const QJsonObject&, const std::string&)> walk = [&](const QJsonObject& node,
                                                                               std::string output) {
            if (node["type"].toString() == QLatin1String("output")) output = node["name"].toString().toStdString();
            if (node["pid"].toInt() == pid) found = {output, node["visible"].toBool()};
            for (const char* key : {"nodes", "floating_nodes"})
                for (const auto& child : node[key].toArray()) walk(child.toObject(), output);
        };
        walk(QJsonDocument::fromJson(QByteArray::fromStdString(sway_->Tree())).object(), {});
        return found;
    }

    // Types keys ("ctrl+g" holds the modifier) through the virtual keyboard, one after another.
    static void Keys(const std::vector<std::string>& keys) {
        for (const std::string& key : keys) {
            const auto plus = key.find('+');
            const test::ProcessResult r =
                plus == std::string::npos
                    ? sway_->Run({"wtype", "-k", key})
                    : sway_->Run({"wtype", "-M", key.substr(0, plus), "-k", key.substr(plus + 1), "-m", key.substr(0, plus)});
            EXPECT_EQ(r.status, 0) << key << ": " << r.err;
        }
    }

    static HeadlessSway* sway_;
    static std::string* quillcrate_;
    std::vector<OutputRect> outputs_;
};

HeadlessSway* EditorTry::sway_ = nullptr;
std::string* EditorTry::quillcrate_ = nullptr;

// Tried twice from one editor: from the third item, then (back in the editor) from the second.
TEST_F(EditorTry, TryCoversTheEditorsOutputWithTheSelectedItemAndAKeyReturns) {
    const std::string folder = MakeFolder();
    ASSERT_FALSE(folder.empty());
    const OutputRect& own = outputs_[1];
    ASSERT_EQ(sway_->Msg({"focus", "output", own.name}).status, 0);
    // The editor's temporary folders (the tried show is built there) go in a folder of its user's.
    const std::string temp = (std::filesystem::path(sway_->RuntimeDir()).parent_path() / "home").string();
    UserProcess editor = sway_->Spawn({*quillcrate_, "edit", folder}, {"TMPDIR=" + temp});
    ASSERT_TRUE(editor.Started());
    ASSERT_TRUE(WaitUntil([&] { return !WindowOf(editor.Pid()).output.empty() || !editor.Running(); }, 20s))
        << "the editor's window did not appear:\n" << editor.ErrorText();
    ASSERT_TRUE(editor.Running()) << editor.ErrorText();
    const Placed placed = WindowOf(editor.Pid());
    ASSERT_EQ(placed.output, own.name) << sway_->Tree();
    EXPECT_TRUE(placed.visible);
    // The editor is drawn with every thumbnail in its grid.
    const QImage before = WaitForShot(own, "editor-before-try-wayland.png", [](const QImage& s) {
        for (const QRgb c : kColours)
            if (Share(s, c) < 0.002) return false;
        return true;
    });
    for (const QRgb c : kColours) ASSERT_GE(Share(before, c), 0.002) << "no thumbnail of " << std::hex << c << editor.ErrorText();

    struct Case {
        std::vector<std::string> select;  // keys that select the item in the grid
        size_t item;
        std::string endKey;
        std::string shot;
    };
    const Case cases[] = {
        {{"ctrl+g", "Right", "Right"}, 2, "x", "editor-try-wayland.png"},
        {{"ctrl+g", "Left"}, 1, "Escape", "editor-try-again-wayland.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("item " + std::to_string(c.item + 1));
        Keys(c.select);
        Keys({"F5"});
        const QRgb colour = kColours[c.item];
        const QImage shot = WaitForShot(own, c.shot, [colour](const QImage& s) { return Share(s, colour) == 1.0; }, 30s);
        EXPECT_EQ(Share(shot, colour), 1.0) << "the editor's output is not covered by the selected picture ("
                                            << c.shot << ")\n" << editor.ErrorText();
        // The tried show plays one screen's pictures on every output.
        const QImage other = WaitForShot(outputs_[0], "other-" + c.shot, [colour](const QImage& s) { return Share(s, colour) == 1.0; }, 5s);
        EXPECT_EQ(Share(other, colour), 1.0) << "the other output does not show the same picture";
        EXPECT_EQ(ChildrenNamed(editor.Pid(), "try-show"), 1) << "no tried show runs";
        EXPECT_EQ(TemporaryFolders(temp), 1);

        std::this_thread::sleep_for(600ms);  // past the show's quiet half second, when keys are ignored
        Keys({c.endKey});
        EXPECT_TRUE(WaitUntil([&] { return ChildrenNamed(editor.Pid(), "try-show") == 0; }, 10s))
            << "a key did not end the tried show";
        ASSERT_TRUE(editor.Running()) << editor.ErrorText();
        const Placed back = WindowOf(editor.Pid());
        EXPECT_EQ(back.output, own.name);
        EXPECT_TRUE(back.visible);
        // The editor is on its output again (only the selection and the status line may differ).
        const QImage after = WaitForShot(own, "editor-after-" + c.shot, [&](const QImage& s) { return Alike(s, before) >= 0.9; }, 10s);
        EXPECT_GE(Alike(after, before), 0.9) << "the editor is not shown again (editor-after-" << c.shot << ")";
        EXPECT_LT(Share(after, colour), 0.5);
    }
    // Quit with nothing unsaved: the editor ends at once and takes its temporary folder with it.
    Keys({"ctrl+q"});
    EXPECT_TRUE(editor.WaitForExit(10s)) << "the editor did not quit";
    EXPECT_EQ(editor.ExitStatus(), 0) << editor.ErrorText();
    EXPECT_EQ(TemporaryFolders(temp), 0) << "the editor left its temporary folder in " << temp;
}

}  // namespace
}  // namespace qs
