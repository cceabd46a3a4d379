// The running show as a native Wayland client under a private headless sway with two outputs and
// no X server: layer surfaces over every output, transitions, GIF frames, input by a virtual
// keyboard (F1 and its exit link too), SIGTERM, and outputs added and taken away while the show
// runs. Screenshots (grim) are kept in build/test-output/wayland/.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GifFiles.h"
#include "HeadlessSway.h"
#include "SwfFiles.h"
#include "display/Colors.h"
#include "show_support.h"

namespace qs {
namespace {

using namespace std::chrono_literals;
using e2e::Near;
using e2e::Share;
using e2e::SolidJpeg;
using test::HeadlessSway;
using test::OutputRect;
using test::UserProcess;

constexpr QRgb kRed = qRgb(220, 30, 30);
constexpr QRgb kBlue = qRgb(20, 40, 230);
constexpr QRgb kBackground = qRgb(0, 128, 64);
constexpr QRgb kYellow = qRgb(240, 230, 20);

std::string OutputDir() {
    const std::string dir = std::string(QS_TEST_OUTPUT_DIR) + "/wayland";
    std::filesystem::create_directories(dir);
    return dir;
}

struct ShowOptions {
    int seconds = 30;
    int speed = 10;
    bool exitKeyboard = false;
    bool exitEsc = true;
    bool twoMonitors = false;
};

PackageBuilder ShowBuilder(const ShowOptions& o) {
    PackageBuilder b;
    b.Strings.Title = "Wayland Show";
    b.Strings.DefaultEffects = std::string(1, '\x01');  // a slide
    PackageHeader& h = b.Header;
    h.DisplaySeconds = o.seconds;
    h.DisplayOrder = 0;
    h.EffectSpeed = o.speed;
    h.SizeMode = 0;
    h.BackColor1 = ColorValue(qRed(kBackground), qGreen(kBackground), qBlue(kBackground));
    h.BackColor2 = h.BackColor1;
    h.BackStyle = 0;
    h.Mute = 1;
    h.ExitMouseMove = false;
    h.ExitMouseButton = false;
    h.ExitKeyboard = o.exitKeyboard;
    h.ExitEsc = o.exitEsc;
    h.DisableTwoMonitors = o.twoMonitors ? 0 : 1;
    h.LogoTransparentColor = kNoColor;
    return b;
}

// A picture stretched over the screen (size mode 1).
void AddStretched(PackageBuilder& b, QRgb colour) {
    ItemEntry e;
    e.Extension = ".jpg";
    e.ItemSizeMode = 1;
    b.AddImage(e, SolidJpeg(320, 240, colour));
}

// A Flash item: the show then runs as full-screen Qt windows, not layer surfaces.
void AddFlashMovie(PackageBuilder& b) {
    ItemEntry movie;
    movie.Extension = ".swf";
    movie.ItemSizeMode = 2;
    b.AddImage(movie, test::SwfMovieBytes(test::SwfMovie{}));
}

class LayerShow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sway_ = new HeadlessSway({{800, 600}, {640, 480}});
        e2e::EnsureQtCore();
    }
    static void TearDownTestSuite() {
        delete sway_;
        sway_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(sway_->Ready()) << sway_->Error();
        outputs_ = sway_->Outputs();
        // An output a test took away stays listed, inactive.
        std::erase_if(outputs_, [](const OutputRect& o) { return !o.active; });
        ASSERT_GE(outputs_.size(), 2u);
    }

    // Writes the show where the compositor's user can run it.
    std::string WriteShow(PackageBuilder& b, const std::string& name) {
        const std::string path = sway_->SharedFile(name);
        b.WriteShow(path, std::string(QS_BIN_DIR) + "/quillsaver");
        sway_->Share(path);
        return path;
    }

    QImage Grab(const OutputRect& o, const std::string& name = {}) const {
        const std::string ppm = sway_->Grab(o);
        QImage image;
        image.loadFromData(QByteArray::fromStdString(ppm), "PPM");
        image = image.convertToFormat(QImage::Format_RGB32);
        if (!name.empty() && !image.isNull()) image.save(QString::fromStdString(OutputDir() + "/" + name + ".png"));
        return image;
    }

    // Polls an output until ok holds (or limit passes); the last screenshot, saved under name.
    QImage WaitFor(const OutputRect& o, const std::string& name, const std::function<bool(const QImage&)>& ok,
                   std::chrono::milliseconds limit = 15s) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        QImage shot;
        do {
            shot = Grab(o);
            if (!shot.isNull() && ok(shot)) break;
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < end);
        if (!shot.isNull()) shot.save(QString::fromStdString(OutputDir() + "/" + name + ".png"));
        return shot;
    }

    QImage WaitForColour(const OutputRect& o, const std::string& name, QRgb colour) const {
        return WaitFor(o, name, [colour](const QImage& s) { return Share(s, colour) == 1.0; });
    }

    // Application windows in sway's tree that belong to the process.
    static int WindowsOf(pid_t pid) { return static_cast<int>(WindowRectsOf(pid).size()); }

    // Their places in the layout.
    static std::vector<OutputRect> WindowRectsOf(pid_t pid) {
        const auto tree = QJsonDocument::fromJson(QByteArray::fromStdString(sway_->Tree())).object();
        std::vector<OutputRect> found;
        std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
            if (node["pid"].toInt() == pid) {
                const QJsonObject r = node["rect"].toObject();
                found.push_back({node["name"].toString().toStdString(), r["x"].toInt(), r["y"].toInt(),
                                 r["width"].toInt(), r["height"].toInt()});
            }
            for (const char* key : {"nodes", "floating_nodes"})
                for (const auto& child : node[key].toArray()) walk(child.toObject());
        };
        walk(tree);
        return found;
    }

    // Moves a virtual pointer through the steps ("move X Y" in the layout, "click"): headless sway
    // has no pointer of its own.
    static bool Pointer(const std::vector<std::string>& steps) {
        static const std::string tool = sway_->ShareProgram(std::string(QS_BIN_DIR) + "/qs_virtual_pointer");
        int width = 0, height = 0;
        for (const auto& o : sway_->Outputs())
            if (o.active) width = std::max(width, o.x + o.width), height = std::max(height, o.y + o.height);
        std::vector<std::string> args{tool, std::to_string(width), std::to_string(height)};
        args.insert(args.end(), steps.begin(), steps.end());
        const test::ProcessResult r = sway_->Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.status == 0;
    }

    void ExpectEndsCleanly(UserProcess& player) const {
        EXPECT_TRUE(player.WaitForExit(10s)) << "the show did not end";
        EXPECT_EQ(player.ExitStatus(), 0) << player.ErrorText();
    }

    static HeadlessSway* sway_;
    std::vector<OutputRect> outputs_;
};

HeadlessSway* LayerShow::sway_ = nullptr;

TEST_F(LayerShow, FirstPictureCoversBothOutputsEdgeToEdgeAsLayerSurfaces) {
    for (const bool twoMonitors : {false, true}) {
        SCOPED_TRACE(twoMonitors ? "two monitors" : "one monitor");
        const std::string tag = twoMonitors ? "two-monitors" : "one-monitor";
        PackageBuilder b = ShowBuilder({.twoMonitors = twoMonitors});
        AddStretched(b, kRed);
        AddStretched(b, kBlue);
        UserProcess player = sway_->Spawn({WriteShow(b, "cover-show"), "/s"});
        ASSERT_TRUE(player.Started());
        // The second output shows the main screen scaled to it, or the second monitor's own screen.
        for (size_t i = 0; i < 2; ++i) {
            const QImage shot = WaitForColour(outputs_[i], tag + "-output" + std::to_string(i + 1), kRed);
            EXPECT_EQ(Share(shot, kRed), 1.0) << "output " << i + 1 << " is not covered edge to edge "
                                              << player.ErrorText();
        }
        EXPECT_TRUE(player.Running()) << player.ErrorText();
        EXPECT_EQ(WindowsOf(player.Pid()), 0) << "the show made an application window:\n" << sway_->Tree();
        player.Signal(SIGTERM);
        ExpectEndsCleanly(player);
    }
}

// The Flash web view is a child window of the main window, which layer surfaces never map: a show
// with a Flash item runs as full-screen application windows even where layer-shell is offered, one
// on each output: on the second the second monitor's window, or with one monitor a window showing
// the main screen scaled.
TEST_F(LayerShow, AShowWithAFlashItemRunsAsFullScreenWindows) {
    for (const bool twoMonitors : {false, true}) {
        SCOPED_TRACE(twoMonitors ? "two monitors" : "one monitor");
        const std::string tag = twoMonitors ? "flash-two-monitors" : "flash-one-monitor";
        PackageBuilder b = ShowBuilder({.twoMonitors = twoMonitors});
        AddStretched(b, kRed);
        AddFlashMovie(b);
        UserProcess player = sway_->Spawn({WriteShow(b, tag), "/s"});
        ASSERT_TRUE(player.Started());
        const size_t covered = outputs_.size();
        for (size_t i = 0; i < covered; ++i) {
            const QImage shot = WaitForColour(outputs_[i], tag + "-output" + std::to_string(i + 1), kRed);
            EXPECT_EQ(Share(shot, kRed), 1.0) << "output " << i + 1 << " is not covered edge to edge "
                                              << player.ErrorText();
        }
        EXPECT_TRUE(player.Running()) << player.ErrorText();
        const std::vector<OutputRect> windows = WindowRectsOf(player.Pid());
        EXPECT_EQ(windows.size(), covered) << sway_->Tree();
        for (size_t i = 0; i < covered; ++i) {
            const OutputRect& o = outputs_[i];
            EXPECT_TRUE(std::any_of(windows.begin(), windows.end(), [&o](const OutputRect& w) {
                return w.SameArea(o);
            })) << "no window of the show fills output " << i + 1 << ":\n" << sway_->Tree();
        }
        player.Signal(SIGTERM);
        ExpectEndsCleanly(player);
    }
}

TEST_F(LayerShow, TransitionDrawsFramesBetweenTheOldAndTheNewPicture) {
    PackageBuilder b = ShowBuilder({.seconds = 1, .speed = 1});  // a slow slide, caught half-way
    AddStretched(b, kRed);
    AddStretched(b, kBlue);
    UserProcess player = sway_->Spawn({WriteShow(b, "transition-show"), "/s"});
    ASSERT_TRUE(player.Started());
    const OutputRect& main = outputs_[0];
    ASSERT_EQ(Share(WaitForColour(main, "transition-first", kRed), kRed), 1.0) << player.ErrorText();
    const QImage midway = WaitFor(main, "transition-midway", [](const QImage& s) {
        const double blue = Share(s, kBlue), red = Share(s, kRed);
        return blue > 0.05 && red > 0.05 && blue + red > 0.95;
    });
    EXPECT_GT(Share(midway, kBlue), 0.05);
    EXPECT_GT(Share(midway, kRed), 0.05);
    EXPECT_EQ(Share(WaitForColour(main, "transition-second", kBlue), kBlue), 1.0);
    // The mirror on the second output followed the same frames to the end.
    EXPECT_EQ(Share(WaitForColour(outputs_[1], "transition-second-output2", kBlue), kBlue), 1.0);
    player.Signal(SIGTERM);
    ExpectEndsCleanly(player);
}

// Keys come through the exclusive keyboard of the layer surface: a key ends the show only when the
// keyboard condition is on; Escape by its own condition.
TEST_F(LayerShow, TypedKeyEndsTheShowByItsExitCondition) {
    struct Case {
        const char* name;
        ShowOptions options;
        const char* key;
        bool ends;
    };
    const Case cases[] = {
        {"any-key", {.exitKeyboard = true, .exitEsc = false}, "a", true},
        {"key-kept", {.exitKeyboard = false, .exitEsc = true}, "a", false},
        {"escape", {.exitKeyboard = false, .exitEsc = true}, "Escape", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageBuilder b = ShowBuilder(c.options);
        AddStretched(b, kRed);
        UserProcess player = sway_->Spawn({WriteShow(b, "key-show"), "/s"});
        ASSERT_TRUE(player.Started());
        ASSERT_EQ(Share(WaitForColour(outputs_[0], std::string("key-") + c.name, kRed), kRed), 1.0)
            << "running: " << player.Running() << " " << player.ErrorText();
        std::this_thread::sleep_for(600ms);  // past the quiet half second after mapping
        ASSERT_TRUE(sway_->TypeKey(c.key));
        if (c.ends) {
            ExpectEndsCleanly(player);
        } else {
            std::this_thread::sleep_for(1s);
            EXPECT_TRUE(player.Running()) << c.key << " must not end the show";
            player.Signal(SIGTERM);
            ExpectEndsCleanly(player);
        }
    }
}

// A stand-in for the desktop's opener ("xdg-open" first on PATH, run as the compositor's user):
// it writes each address it is given on a line of a log in that user's home.
class RecordingOpener {
public:
    explicit RecordingOpener(const HeadlessSway& sway)
        : bin_(sway.SharedFile("opener-bin")),
          log_(std::filesystem::path(sway.RuntimeDir()).parent_path().string() + "/home/opened.log") {
        std::filesystem::create_directories(bin_);
        sway.Share(bin_);
        const std::string script = bin_ + "/xdg-open";
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log_ << "'; done\n";
        sway.Share(script);
    }
    ~RecordingOpener() {
        std::error_code ec;
        std::filesystem::remove(log_, ec);
    }
    std::string PathVariable() const { return "PATH=" + bin_ + ":" + std::getenv("PATH"); }
    // The addresses opened, once a whole line is there (the opener runs detached) or limit passes.
    std::vector<std::string> Opened(std::chrono::milliseconds limit) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        std::string text;
        do {
            std::ifstream in(log_);
            text.assign(std::istreambuf_iterator<char>(in), {});
            if (text.ends_with('\n')) break;
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < end);
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    std::string bin_, log_;
};

// F1 keeps its meaning on the layer surface's keyboard, and on a full-screen window's (a show with
// a Flash item): with the keyboard condition on it ends the show, and the F1 exit link is the
// address opened instead of the exit link, when there is one.
TEST_F(LayerShow, F1EndsTheShowAndOpensItsOwnExitLink) {
    constexpr const char* kExit = "https://example.org/after-the-show";
    constexpr const char* kF1 = "https://example.org/help-after-f1";
    struct Case {
        const char* name;
        const char* f1Link;
        const char* key;
        const char* opened;
        bool window = false;
    };
    const Case cases[] = {
        {"f1", kF1, "F1", kF1},
        {"other-key", kF1, "a", kExit},
        {"f1-without-its-link", "", "F1", kExit},
        {"f1-in-a-window", kF1, "F1", kF1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordingOpener opener(*sway_);
        PackageBuilder b = ShowBuilder({.exitKeyboard = true, .exitEsc = false});
        b.Strings.ExitLink = kExit;
        b.Strings.F1ExitLink = c.f1Link;
        AddStretched(b, kRed);
        if (c.window) AddFlashMovie(b);
        UserProcess player = sway_->Spawn({WriteShow(b, "link-show"), "/s"}, {opener.PathVariable()});
        ASSERT_TRUE(player.Started());
        ASSERT_EQ(Share(WaitForColour(outputs_[0], std::string("link-") + c.name, kRed), kRed), 1.0)
            << player.ErrorText();
        // As windows, one on each output.
        EXPECT_EQ(WindowsOf(player.Pid()), c.window ? static_cast<int>(outputs_.size()) : 0) << sway_->Tree();
        std::this_thread::sleep_for(600ms);  // past the quiet half second after mapping
        ASSERT_TRUE(sway_->TypeKey(c.key));
        ExpectEndsCleanly(player);
        EXPECT_EQ(opener.Opened(5s), std::vector<std::string>{c.opened}) << player.ErrorText();
    }
}

TEST_F(LayerShow, KeyInTheFirstHalfSecondIsIgnored) {
    PackageBuilder b = ShowBuilder({.exitKeyboard = true});
    AddStretched(b, kRed);
    UserProcess player = sway_->Spawn({WriteShow(b, "quiet-show"), "/s"});
    ASSERT_TRUE(player.Started());
    // Typed as soon as a surface hides the desktop: the key that started a show must not end it.
    const auto end = std::chrono::steady_clock::now() + 15s;
    bool covered = false;
    while (!covered && std::chrono::steady_clock::now() < end) {
        const QImage corner = QImage::fromData(QByteArray::fromStdString(sway_->Grab(0, 0, 4, 4)), "PPM");
        covered = !corner.isNull() && !Near(corner.pixel(0, 0), 0xFF000000u | HeadlessSway::kDesktop, 2);
    }
    ASSERT_TRUE(covered) << player.ErrorText();
    const auto typedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(sway_->TypeKey("a"));
    ASSERT_LT(std::chrono::steady_clock::now() - typedAt, 400ms) << "typing took too long to prove anything";
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(player.Running()) << player.ErrorText();
    ASSERT_TRUE(sway_->TypeKey("a"));
    ExpectEndsCleanly(player);
}

TEST_F(LayerShow, TerminationSignalEndsTheShowDuringATransition) {
    PackageBuilder b = ShowBuilder({.seconds = 1, .speed = 1});
    AddStretched(b, kRed);
    AddStretched(b, kBlue);
    UserProcess player = sway_->Spawn({WriteShow(b, "term-show"), "/s"});
    ASSERT_TRUE(player.Started());
    WaitFor(outputs_[0], "term-midway",
            [](const QImage& s) { return Share(s, kBlue) > 0.05 && Share(s, kRed) > 0.05; });
    player.Signal(SIGTERM);
    ExpectEndsCleanly(player);
}

// As windows (a show with a Flash item) with one monitor, the pointer moving over the window on the
// other output ends the show by the mouse condition: that window's input goes to the show.
TEST_F(LayerShow, PointerMovingOverTheOtherOutputsWindowEndsTheShow) {
    PackageBuilder b = ShowBuilder({});
    b.Header.ExitMouseMove = true;
    AddStretched(b, kRed);
    AddFlashMovie(b);
    UserProcess player = sway_->Spawn({WriteShow(b, "pointer-show"), "/s"});
    ASSERT_TRUE(player.Started());
    const OutputRect& other = outputs_[1];
    ASSERT_EQ(Share(WaitForColour(other, "pointer-other-output", kRed), kRed), 1.0) << player.ErrorText();
    std::this_thread::sleep_for(600ms);  // past the quiet half second after mapping
    const auto at = [&other](int x, int y) {
        return std::vector<std::string>{"move", std::to_string(other.x + x), std::to_string(other.y + y)};
    };
    std::vector<std::string> steps = at(100, 100);
    for (const auto& step : at(300, 250)) steps.push_back(step);
    ASSERT_TRUE(Pointer(steps));
    ExpectEndsCleanly(player);
}

// An output added while the show runs is covered: by a layer surface or, as windows (a show with a
// Flash item), by a window of its own showing the main screen scaled.
TEST_F(LayerShow, OutputAddedWhileTheShowRunsIsCovered) {
    for (const bool windows : {false, true}) {
        SCOPED_TRACE(windows ? "windows" : "layer surfaces");
        const std::string tag = windows ? "hotplug-windows" : "hotplug";
        PackageBuilder b = ShowBuilder({});
        AddStretched(b, kRed);
        if (windows) AddFlashMovie(b);
        UserProcess player = sway_->Spawn({WriteShow(b, tag + "-show"), "/s"});
        ASSERT_TRUE(player.Started());
        ASSERT_EQ(Share(WaitForColour(outputs_[0], tag + "-first", kRed), kRed), 1.0);
        const std::string name = sway_->CreateOutput(320, 240);
        ASSERT_FALSE(name.empty());
        OutputRect added;
        size_t active = 0;  // outputs added by the cases before stay
        for (const auto& o : sway_->Outputs()) {
            if (o.name == name) added = o;
            active += o.active;
        }
        ASSERT_EQ(added.width, 320);
        EXPECT_EQ(Share(WaitForColour(added, tag + "-added", kRed), kRed), 1.0) << player.ErrorText();
        EXPECT_TRUE(player.Running());
        const size_t shown = windows ? active : 0;
        const std::vector<OutputRect> rects = WindowRectsOf(player.Pid());
        EXPECT_EQ(rects.size(), shown) << sway_->Tree();
        if (windows) {
            EXPECT_TRUE(std::any_of(rects.begin(), rects.end(), [&added](const OutputRect& w) {
                return w.SameArea(added);
            })) << "no window of the show fills the added output:\n" << sway_->Tree();
        }
        // Asked to take it away again, the show goes on over the others. (sway 1.7 reports success
        // but keeps a headless output active, so the output's going is not seen here: OutputRemoval
        // takes outputs away for real.)
        EXPECT_EQ(sway_->Msg({"output", name, "disable"}).status, 0);
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(player.Running()) << player.ErrorText();
        EXPECT_EQ(Share(Grab(outputs_[0], tag + "-after"), kRed), 1.0);
        player.Signal(SIGTERM);
        ExpectEndsCleanly(player);
    }
}

// Drawing into a host's X window needs X11: with only a Wayland display these starts say so in one
// line and end with status 1, and open nothing.
TEST_F(LayerShow, HostWindowStartsNeedAnXDisplay) {
    PackageBuilder b = ShowBuilder({});
    AddStretched(b, kRed);
    const std::string show = WriteShow(b, "host-show");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
    };
    for (const Case& c : {Case{{show, "--root"}, {"XSCREENSAVER_WINDOW=0x400007"}}, Case{{show, "/p", "4194311"}, {}},
                          Case{{show, "--window-id", "0x400007"}, {}}}) {
        SCOPED_TRACE(c.args[1]);
        const test::ProcessResult r = sway_->Run(c.args, c.env);
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.err, ::testing::HasSubstr("needs an X display"));
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// Outputs at scale 2: the main screen is drawn at the output's pixels (buffer scale 2), the mirror
// through a viewport; both show the whole picture (its red left quarter too), edge to edge.
TEST_F(LayerShow, ScaledOutputsShowTheWholePictureAtTheirOwnPixels) {
    for (const auto& o : outputs_) ASSERT_EQ(sway_->Msg({"output", o.name, "scale", "2"}).status, 0);
    const std::vector<OutputRect> scaled = sway_->Outputs();
    QImage quarters(320, 240, QImage::Format_RGB32);
    quarters.fill(kBlue);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 80; ++x) quarters.setPixel(x, y, kRed);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(quarters.save(&buffer, "JPEG", 100));
    PackageBuilder b = ShowBuilder({});
    ItemEntry e;
    e.Extension = ".jpg";
    e.ItemSizeMode = 1;
    b.AddImage(e, std::vector<uint8_t>(jpeg.begin(), jpeg.end()));
    UserProcess player = sway_->Spawn({WriteShow(b, "scale-show"), "/s"});
    ASSERT_TRUE(player.Started());
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(scaled[i].width, outputs_[i].width / 2);
        const int w = outputs_[i].width, h = outputs_[i].height;
        const QImage shot = WaitFor(scaled[i], "scale2-output" + std::to_string(i + 1), [w, h](const QImage& s) {
            return s.width() == w && Near(s.pixel(0, h / 2), kRed) && Near(s.pixel(w / 8, h / 2), kRed) &&
                   Near(s.pixel(w / 2, h / 2), kBlue) && Near(s.pixel(w - 1, h - 1), kBlue);
        });
        ASSERT_EQ(shot.width(), w) << "grim reads the output's own pixels";
        EXPECT_TRUE(Near(shot.pixel(0, h / 2), kRed) && Near(shot.pixel(w / 8, h / 2), kRed))
            << "output " << i + 1 << ": the left quarter is not where it belongs " << player.ErrorText();
        EXPECT_TRUE(Near(shot.pixel(w / 2, h / 2), kBlue) && Near(shot.pixel(w - 1, h - 1), kBlue));
    }
    player.Signal(SIGTERM);
    ExpectEndsCleanly(player);
    for (const auto& o : outputs_) sway_->Msg({"output", o.name, "scale", "1"});
}

// A 160 x 120 GIF of 3 colours (150 ms a frame, looping), unscaled and centred on the main screen.
TEST_F(LayerShow, AnimatedGifFramesAdvance) {
    const std::vector<uint32_t> colours{0xDC1E1E, 0x1E28E6, 0xF0F014, 0xFFFFFF};
    test::AnimatedGifPlan gif;
    gif.ScreenWidth = 160;
    gif.ScreenHeight = 120;
    gif.Palette = colours;
    gif.Loops = true;
    for (uint8_t k = 0; k < 3; ++k) {
        test::GifFramePlan f = test::GifFramePlan::Solid(0, 0, 160, 120, k);
        f.DelayCs = 15;
        gif.Frames.push_back(f);
    }
    PackageBuilder b = ShowBuilder({});
    ItemEntry e;
    e.Extension = ".gif";
    e.ItemSizeMode = 2;
    b.AddImage(e, test::EncodeAnimatedGif(gif));
    UserProcess player = sway_->Spawn({WriteShow(b, "gif-show"), "/s"});
    ASSERT_TRUE(player.Started());
    const OutputRect& main = outputs_[0];
    const QPoint centre(main.width / 2, main.height / 2);
    std::vector<bool> seen(3, false);
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < end && std::count(seen.begin(), seen.end(), true) < 3) {
        const QImage s = Grab(main);
        if (s.isNull()) continue;
        for (size_t k = 0; k < 3; ++k)
            if (Near(s.pixel(centre), 0xFF000000u | colours[k], 4)) {
                if (!seen[k]) s.save(QString::fromStdString(OutputDir() + "/gif-frame" + std::to_string(k) + ".png"));
                seen[k] = true;
            }
        std::this_thread::sleep_for(40ms);
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 3) << "the frames' colours did not come by "
                                                             << player.ErrorText();
    player.Signal(SIGTERM);
    ExpectEndsCleanly(player);
}

// Outputs that really go: a sway nested in the headless one, whose outputs are windows of the
// outer sway; closing one removes the output's wl_output global, as unplugging a monitor does.
class OutputRemoval : public LayerShow {
protected:
    static void SetUpTestSuite() {
        nested_ = new test::NestedSway({{640, 480}, {320, 240}});
        sway_ = nested_;
        e2e::EnsureQtCore();
    }
    static void TearDownTestSuite() {
        delete nested_;
        nested_ = nullptr;
        sway_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(nested_->Ready()) << nested_->Error();
        ASSERT_TRUE(TwoOutputs());
        LayerShow::SetUp();
    }

    // A case before took outputs away: others take their places.
    static bool TwoOutputs() {
        for (size_t n = ActiveOutputs().size(); n < 2; ++n)
            if (nested_->CreateOutput(320, 240).empty()) return false;
        return true;
    }

    static std::vector<OutputRect> ActiveOutputs() {
        std::vector<OutputRect> active = sway_->Outputs();
        std::erase_if(active, [](const OutputRect& o) { return !o.active; });
        return active;
    }

    static test::NestedSway* nested_;
};

test::NestedSway* OutputRemoval::nested_ = nullptr;

// The show covers both outputs; one goes while the first picture shows: the show goes on over the
// other, drawing its next picture there, and keeps no surface of the output that went (as windows,
// a show with a Flash item: no window moved to the output that stays, the main window is the one
// left); SIGTERM ends it. With two monitors the pictures take turns on the two screens: on layer
// surfaces the output that stays, the first now, shows the main screen's third picture next and
// never the second monitor's second.
TEST_F(OutputRemoval, OutputGoingWhileTheShowRunsLosesItsSurface) {
    struct Case {
        const char* name;
        bool windows;
        bool twoMonitors;
        size_t gone = 1;  // the output that goes, in the layout's order
    };
    const Case cases[] = {
        {"layer-one-monitor", false, false},
        {"layer-two-monitors", false, true},
        {"windows-one-monitor", true, false},
        {"windows-two-monitors", true, true},
        {"layer-first-goes", false, false, 0},
        {"layer-first-goes-two-monitors", false, true, 0},
        {"windows-first-goes", true, false, 0},
        {"windows-first-goes-two-monitors", true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tag = std::string("unplug-") + c.name;
        ASSERT_TRUE(TwoOutputs());
        const std::vector<OutputRect> before = ActiveOutputs();
        ASSERT_EQ(before.size(), 2u);
        const OutputRect gone = before[c.gone];
        PackageBuilder b = ShowBuilder({.seconds = 2, .twoMonitors = c.twoMonitors});
        for (const QRgb colour : {kRed, kYellow, kBlue}) AddStretched(b, colour);
        if (c.windows) AddFlashMovie(b);
        UserProcess player = sway_->Spawn({WriteShow(b, tag + "-show"), "/s"});
        ASSERT_TRUE(player.Started());
        for (const OutputRect& o : before)
            ASSERT_EQ(Share(WaitForColour(o, tag + "-" + o.name, kRed), kRed), 1.0) << o.name << " " << player.ErrorText();
        EXPECT_EQ(WindowsOf(player.Pid()), c.windows ? 2 : 0) << sway_->Tree();

        ASSERT_TRUE(nested_->RemoveOutput(gone.name)) << sway_->Msg({"-t", "get_outputs"}).out;
        const std::vector<OutputRect> after = ActiveOutputs();
        ASSERT_EQ(after.size(), 1u);
        const OutputRect& main = after[0];  // the one that stays
        // Still the first picture: what follows is drawn after the output went. (A main window moved
        // to this output may show black for a moment before it draws at its new size.)
        EXPECT_EQ(Share(WaitFor(main, tag + "-after-removal", [](const QImage& s) { return Share(s, kRed) == 1.0; }, 1s),
                        kRed),
                  1.0)
            << "the removal came too late to tell";
        EXPECT_TRUE(player.Running()) << player.ErrorText();
        const bool mainOnly = c.twoMonitors && !c.windows;
        bool secondScreenShown = false;
        const QImage shot = WaitFor(main, tag + "-next-picture", [&](const QImage& s) {
            secondScreenShown |= mainOnly && Share(s, kYellow) > 0.5;
            return Share(s, kBlue) == 1.0 || (!mainOnly && Share(s, kYellow) == 1.0);
        });
        EXPECT_EQ(Share(shot, kBlue) + (mainOnly ? 0.0 : Share(shot, kYellow)), 1.0) << player.ErrorText();
        EXPECT_FALSE(secondScreenShown) << "the output that stays shows the second monitor's screen";
        EXPECT_TRUE(player.Running()) << player.ErrorText();
        const std::vector<OutputRect> windows = WindowRectsOf(player.Pid());
        EXPECT_EQ(windows.size(), c.windows ? 1u : 0u) << sway_->Tree();
        for (const OutputRect& w : windows) {
            EXPECT_TRUE(w.SameArea(main))
                << "a window of the show is not the remaining output's:\n" << sway_->Tree();
            EXPECT_EQ(w.name, "Wayland Show") << "the window left is not the main window";
        }
        player.Signal(SIGTERM);
        ExpectEndsCleanly(player);
    }
}

// Every output goes while the show runs (a laptop's lid closed with no monitor left): the show
// waits without a surface, and the output that comes next shows the main screen edge to edge (as
// windows too: the main window comes onto it).
TEST_F(OutputRemoval, ShowOutlivesEveryOutputGoingAndCoversTheNextToCome) {
    for (const bool windows : {false, true}) {
        SCOPED_TRACE(windows ? "windows" : "layer surfaces");
        const std::string tag = windows ? "unplug-all-windows" : "unplug-all";
        ASSERT_TRUE(TwoOutputs());
        const std::vector<OutputRect> before = ActiveOutputs();
        PackageBuilder b = ShowBuilder({});
        AddStretched(b, kRed);
        if (windows) AddFlashMovie(b);
        UserProcess player = sway_->Spawn({WriteShow(b, tag + "-show"), "/s"});
        ASSERT_TRUE(player.Started());
        for (const OutputRect& o : before)
            ASSERT_EQ(Share(WaitForColour(o, tag + "-" + o.name, kRed), kRed), 1.0) << player.ErrorText();
        for (const OutputRect& o : before) ASSERT_TRUE(nested_->RemoveOutput(o.name)) << o.name;
        EXPECT_TRUE(ActiveOutputs().empty());
        const std::string name = nested_->CreateOutput(320, 240);
        ASSERT_FALSE(name.empty());
        const std::vector<OutputRect> now = ActiveOutputs();
        ASSERT_EQ(now.size(), 1u);
        EXPECT_EQ(Share(WaitForColour(now[0], tag + "-next", kRed), kRed), 1.0) << player.ErrorText();
        EXPECT_TRUE(player.Running()) << player.ErrorText();
        EXPECT_EQ(WindowsOf(player.Pid()), windows ? 1 : 0) << sway_->Tree();
        player.Signal(SIGTERM);
        ExpectEndsCleanly(player);
    }
}

}  // namespace
}  // namespace qs
