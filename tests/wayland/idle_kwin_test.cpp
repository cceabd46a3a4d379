// quillsaver-idle under KWin 5.27 (kwin_wayland --virtual, one 640x480 output) on a private session
// bus: the idle source is ext-idle-notify-v1, and the show is a real show (the player as a native
// Wayland client, one overlay layer surface). It comes after the idle time and not before, and
// is on KWin's screen then: KWin's own screenshot (ScreenShot2) shows its picture, and the player
// reports the commit carrying it shown (QS_TRACE_FRAMES). User activity reported through KWin's
// D-Bus (org.freedesktop.ScreenSaver.SimulateUserActivity, which resets KWin's idle timers; KWin
// offers no virtual keyboard for wtype) ends it: the player leaves on SIGTERM, the picture goes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QImage>
#include <QVariantMap>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HeadlessSway.h"
#include "PrivateBus.h"
#include "idle_show.h"
#include "show_support.h"

namespace qs {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::PrivateBus;
using test::UserProcess;
namespace fs = std::filesystem;

constexpr int kWidth = 640, kHeight = 480;
constexpr char kShown[] = "quillsaver: trace frame-shown drawn=1 ";

bool WaitUntil(const std::function<bool()>& ok, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!ok()) {
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// KWin headless as the compositor's user (a plain copy of its binary: the installed one's file
// capabilities cannot be taken up in a container), on a bus the test reaches too. Its screenshot
// interface would want the caller's desktop file to allow it; KWIN_SCREENSHOT_NO_PERMISSION_CHECKS
// lifts that check.
class HeadlessKWin : public test::HeadlessCompositor {
public:
    HeadlessKWin() {
        try {
            Prepare();
            bus_ = std::make_unique<PrivateBus>(SharedFile(""));
            Launch({ShareProgram("/usr/bin/kwin_wayland"), "--virtual", "--socket", "wayland-qs",
                    "--no-global-shortcuts", "--no-kactivities", "--width", std::to_string(kWidth), "--height",
                    std::to_string(kHeight)},
                   {"QT_QPA_PLATFORM=offscreen", "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1", bus_->Environment()}, false);
            Connect();
        } catch (const std::exception& e) {
            error_ = e.what();
        }
    }
    ~HeadlessKWin() {
        test_.reset();
        QDBusConnection::disconnectFromBus("qs-kwin-test");
    }

    // A client's environment in this KDE session, plus extra.
    std::vector<std::string> Session(std::vector<std::string> extra = {}) const {
        extra.push_back(bus_->Environment());
        extra.push_back("XDG_CURRENT_DESKTOP=KDE");
        return extra;
    }

    // The output as KWin composites it (ScreenShot2.CaptureArea into a pipe); null when that failed.
    QImage Screenshot(const std::string& saveAs = {}) const {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return {};
        QVariantMap result;
        {
            QDBusMessage call = QDBusMessage::createMethodCall("org.kde.KWin", "/org/kde/KWin/ScreenShot2",
                                                               "org.kde.KWin.ScreenShot2", "CaptureArea");
            call << 0 << 0 << uint(kWidth) << uint(kHeight) << QVariantMap{}
                 << QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]));
            ::close(fds[1]);
            const QDBusMessage reply = test_->call(call, QDBus::Block, 5000);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                result = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
            else
                lastError_ = reply.errorMessage().toStdString();
        }
        const int width = result.value("width").toInt(), height = result.value("height").toInt();
        const int stride = result.value("stride").toInt();
        QByteArray data;
        const auto end = Clock::now() + 5s;
        while (!result.isEmpty() && data.size() < qsizetype(stride) * height && Clock::now() < end) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) continue;
            char chunk[65536];
            const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
            if (n <= 0) break;
            data.append(chunk, n);
        }
        ::close(fds[0]);
        if (width <= 0 || height <= 0 || data.size() < qsizetype(stride) * height) return {};
        const QImage image = QImage(reinterpret_cast<const uchar*>(data.constData()), width, height, stride,
                                    QImage::Format(result.value("format").toInt()))
                                 .convertToFormat(QImage::Format_RGB32);
        if (!saveAs.empty()) {
            const std::string dir = std::string(QS_TEST_OUTPUT_DIR) + "/wayland";
            fs::create_directories(dir);
            image.save(QString::fromStdString(dir + "/idle-kwin-" + saveAs + ".png"));
        }
        return image;
    }
    const std::string& LastScreenshotError() const { return lastError_; }

    // Whether the whole output shows the show's red picture now.
    bool ShowOnScreen(const std::string& saveAs = {}) const {
        const QImage image = Screenshot(saveAs);
        if (image.isNull()) return false;
        for (int y = 0; y < image.height(); y += 16)
            for (int x = 0; x < image.width(); x += 16)
                if (!e2e::Near(image.pixel(x, y), kIdleShowRed)) return false;
        return true;
    }

private:
    // Waits until KWin serves org.freedesktop.ScreenSaver and its screenshots read back the output.
    void Connect() {
        QDBusConnection::disconnectFromBus("qs-kwin-test");
        test_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(bus_->Address()), "qs-kwin-test"));
        if (!test_->isConnected()) throw std::runtime_error("cannot reach the private bus");
        if (!WaitUntil([&] { return test_->interface()->isServiceRegistered("org.freedesktop.ScreenSaver").value(); }, 20s))
            throw std::runtime_error("KWin did not take org.freedesktop.ScreenSaver:\n" + LogTail());
        if (!WaitUntil([&] { return !Screenshot().isNull(); }, 20s))
            throw std::runtime_error("KWin's screenshots failed: " + lastError_ + "\n" + LogTail());
    }

    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<QDBusConnection> test_;
    mutable std::string lastError_;
};

// The show the idle host started (its child running the show's file), or 0.
pid_t ShowOf(pid_t daemon, const std::string& show) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
        std::string first;
        std::getline(cmdline, first, '\0');
        if (first != show) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos || line.size() < close + 4) continue;
        int ppid = 0;
        char state = line[close + 2];
        if (std::sscanf(line.c_str() + close + 4, "%d", &ppid) == 1 && ppid == daemon && state != 'Z')
            return static_cast<pid_t>(std::stoi(entry.path().filename().string()));
    }
    return 0;
}

bool Alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return pid > 0 && close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z';
}

// How many commits carrying the drawn picture the shows reported shown so far.
int FramesShown(const std::string& log) {
    int n = 0;
    for (size_t at = log.find(kShown); at != std::string::npos; at = log.find(kShown, at + 1)) ++n;
    return n;
}

TEST(IdleHostKWin, ExtIdleNotifyPutsTheShowOnKWinsScreenAndKWinsUserActivityEndsIt) {
    e2e::EnsureQtCore();
    HeadlessKWin kwin;
    ASSERT_TRUE(kwin.Ready()) << kwin.Error();
    const std::string show = kwin.SharedFile("idle-show");
    WriteIdleShow(show);
    kwin.Share(show);
    const std::string idleHost = kwin.ShareProgram(std::string(QS_BIN_DIR) + "/quillsaver-idle");
    const auto activity = [&] {
        return kwin.Run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.ScreenSaver", "/ScreenSaver",
                         "org.freedesktop.ScreenSaver.SimulateUserActivity"},
                        kwin.Session());
    };

    const auto started = Clock::now();
    UserProcess daemon = kwin.Spawn({idleHost, "--after", "2", show}, kwin.Session({"QS_TRACE_FRAMES=1"}));
    ASSERT_TRUE(daemon.Started());
    const auto showPid = [&] { return ShowOf(daemon.Pid(), show); };
    std::this_thread::sleep_until(started + 1300ms);
    EXPECT_EQ(showPid(), 0) << "the show came before the idle time\n" << daemon.ErrorText();
    EXPECT_FALSE(kwin.ShowOnScreen("before-idle")) << "the show came before the idle time";

    ASSERT_TRUE(WaitUntil([&] { return kwin.ShowOnScreen(); }, 10s))
        << "the show is not on KWin's screen: " << kwin.LastScreenshotError() << "\n" << daemon.ErrorText();
    EXPECT_GE(Clock::now() - started, 2s);
    kwin.ShowOnScreen("shown");
    EXPECT_TRUE(WaitUntil([&] { return FramesShown(daemon.ErrorText()) > 0; }, 2s))
        << "the player saw no commit of its picture shown\n" << daemon.ErrorText();
    const test::ProcessResult status = kwin.Run({idleHost, "--status"}, kwin.Session());
    EXPECT_NE(status.out.find("source: ext_idle_notifier_v1"), std::string::npos) << status.out << status.err;
    EXPECT_NE(status.out.find("state: show"), std::string::npos) << status.out;

    // Activity: the idle host sends SIGTERM and the player ends on it, before the idle host would
    // kill it (3 s), taking its picture with it.
    const pid_t first = showPid();
    ASSERT_GT(first, 0) << daemon.ErrorText();
    const auto active = Clock::now();
    const test::ProcessResult asked = activity();
    EXPECT_EQ(asked.status, 0) << asked.err;
    EXPECT_TRUE(WaitUntil([&] { return !Alive(first); }, 5s)) << "activity did not end the show\n" << daemon.ErrorText();
    EXPECT_LT(Clock::now() - active, 2500ms) << "the show did not end on SIGTERM\n" << daemon.ErrorText();
    EXPECT_TRUE(WaitUntil([&] { return !kwin.ShowOnScreen(); }, 3s)) << "the picture stayed after the show ended";
    kwin.ShowOnScreen("after-activity");
    EXPECT_TRUE(daemon.Running()) << daemon.ErrorText();
    const int shownBefore = FramesShown(daemon.ErrorText());

    // A show asked for while the user is active ends on activity too, once input has rested.
    EXPECT_EQ(kwin.Run({idleHost, "--activate"}, kwin.Session()).status, 0);
    EXPECT_TRUE(WaitUntil([&] { return kwin.ShowOnScreen(); }, 10s)) << daemon.ErrorText();
    const pid_t second = showPid();
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);
    EXPECT_TRUE(WaitUntil([&] { return FramesShown(daemon.ErrorText()) > shownBefore; }, 2s)) << daemon.ErrorText();
    std::this_thread::sleep_for(1300ms);
    EXPECT_TRUE(Alive(second));
    EXPECT_EQ(activity().status, 0);
    EXPECT_TRUE(WaitUntil([&] { return !Alive(second); }, 2500ms))
        << "activity did not end the show asked for\n" << daemon.ErrorText();
    EXPECT_TRUE(WaitUntil([&] { return !kwin.ShowOnScreen(); }, 3s));
    EXPECT_EQ(daemon.ErrorText().find("killed"), std::string::npos) << daemon.ErrorText();

    daemon.Signal(SIGTERM);
    EXPECT_TRUE(daemon.WaitForExit(5s));
    EXPECT_EQ(daemon.ExitStatus(), 0) << daemon.ErrorText();
}

}  // namespace
}  // namespace qs
