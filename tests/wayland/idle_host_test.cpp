// quillsaver-idle under a private headless sway (org_kde_kwin_idle) with a private session bus:
// the real idle host starts a real show when the session goes idle, ends it on a key typed
// through a virtual keyboard, honours org.freedesktop.ScreenSaver inhibitors and ends its show
// when it is ended itself. Screenshots with grim; the test holds inhibitors over the bus itself.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QImage>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "HeadlessSway.h"
#include "PrivateBus.h"
#include "idle_show.h"
#include "show_support.h"

namespace qs {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::HeadlessSway;
using test::PrivateBus;
using test::UserProcess;

// Passed as --after, and the base of the waits below: 2 * 1000 - 700 = 1300 ms is a moment when
// the show must still be away, and 2 * 1000 + 1500 = 3500 ms one by which it would have come if
// nothing held it back.
constexpr int kIdleSeconds = 2;

// Checks the condition before the clock, so even a zero limit gives it one try, and it is tried
// once more after the last sleep. The limit does not interrupt a running check: a slow screen grab
// can overrun it.
bool WaitUntil(const std::function<bool()>& ok, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!ok()) {
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// Processes whose program is `path` (the show the idle host started).
int ProcessesOf(const std::string& path) {
    int found = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::string first;
        // The arguments in cmdline are separated by NUL bytes, so this reads just the program
        // path. Entries of /proc that are not processes, or that vanish meanwhile, leave the
        // string empty and do not match.
        std::getline(in, first, '\0');
        found += first == path;
    }
    return found;
}

class IdleHostSway : public ::testing::Test {
protected:
    // Compositor, bus and the show's file are made once and shared by the tests of this suite; the
    // bus connection and the idle host are new for each test.
    static void SetUpTestSuite() {
        e2e::EnsureQtCore();
        sway_ = new HeadlessSway({{640, 480}});
        if (!sway_->Ready()) return;
        bus_ = new PrivateBus(sway_->SharedFile(""));
        idleHost_ = new std::string(sway_->ShareProgram(std::string(QS_BIN_DIR) + "/quillsaver-idle"));
        show_ = new std::string(sway_->SharedFile("idle-show"));
        // The file has to exist before it is shared on the next line.
        WriteIdleShow(*show_);
        sway_->Share(*show_);
    }
    static void TearDownTestSuite() {
        // Reverse order of creation: the bus was built on a path from the compositor object, so it
        // goes first.
        delete show_, delete idleHost_, delete bus_, delete sway_;
    }
    void SetUp() override {
        // Fatal, so that bus_ is not dereferenced below when the suite's setup stopped early and
        // left it null.
        ASSERT_TRUE(sway_->Ready()) << sway_->Error();
        // connectToBus hands back an existing connection when the name is already taken, so a
        // leftover one has to be dropped to get a fresh connection.
        QDBusConnection::disconnectFromBus("qs-test");
        test_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(bus_->Address()), "qs-test"));
        ASSERT_TRUE(test_->isConnected()) << test_->lastError().message().toStdString();
    }
    // Ends a daemon the test left running, then gives its show up to 5 s to disappear, because the
    // next test counts processes of the same path and expects none at its start.
    void TearDown() override {
        if (daemon_.Running()) {
            daemon_.Signal(SIGTERM);
            daemon_.WaitForExit(10s);
        }
        // Qt closes a connection only when its last QDBusConnection object is gone, so ours is
        // released before the name is disconnected.
        test_.reset();
        QDBusConnection::disconnectFromBus("qs-test");
        WaitUntil([] { return ProcessesOf(*show_) == 0; }, 5s);
    }

    // Starts the idle host on the show and waits until it answers on the bus.
    void StartDaemon(int seconds) {
        daemon_ = sway_->Spawn({*idleHost_, "--after", std::to_string(seconds), *show_},
                               {bus_->Environment(), "XDG_CURRENT_DESKTOP=sway"});
        ASSERT_TRUE(daemon_.Started());
        // The registered name is the sign that the daemon is up; the Status calls that follow need
        // a receiver.
        ASSERT_TRUE(WaitUntil([&] { return test_->interface()->isServiceRegistered("org.lumoquill.QuillsaverIdle"); }, 10s))
            << daemon_.ErrorText();
    }

    // A failed call yields its error as text instead of failing here: the caller's search for a
    // state then finds nothing and prints that text.
    std::string Status() const {
        const QDBusReply<QString> reply = test_->call(QDBusMessage::createMethodCall(
            "org.lumoquill.QuillsaverIdle", "/org/lumoquill/QuillsaverIdle", "org.lumoquill.QuillsaverIdle", "Status"));
        return reply.isValid() ? reply.value().toStdString() : "no answer: " + reply.error().message().toStdString();
    }

    // Whether the whole output shows the show's red picture now.
    static bool ShowOnScreen(const std::string& saveAs = {}) {
        QImage image;
        image.loadFromData(QByteArray::fromStdString(sway_->Grab(0, 0, 640, 480)), "PPM");
        // A grab that cannot be decoded counts as not showing the picture.
        if (image.isNull()) return false;
        // Saved before the colours are compared, so the screenshot is kept for a look even when
        // the answer is false.
        if (!saveAs.empty()) {
            const std::string dir = std::string(QS_TEST_OUTPUT_DIR) + "/wayland";
            std::filesystem::create_directories(dir);
            image.save(QString::fromStdString(dir + "/idle-" + saveAs + ".png"));
        }
        // Samples every 16th pixel both ways, 40 * 30 = 1200 points on a 640x480 output. The
        // comparison is tolerant since the picture is a JPEG, whose coding can shift colours
        // slightly.
        for (int y = 0; y < image.height(); y += 16)
            for (int x = 0; x < image.width(); x += 16)
                if (!e2e::Near(image.pixel(x, y), kIdleShowRed)) return false;
        return true;
    }

    bool ShowComes(std::chrono::milliseconds limit) const { return WaitUntil([] { return ShowOnScreen(); }, limit); }
    // Asks for both, since the picture can leave the screen while the show's process is still
    // ending.
    bool ShowGoes(std::chrono::milliseconds limit) const {
        return WaitUntil([] { return !ShowOnScreen() && ProcessesOf(*show_) == 0; }, limit);
    }

    // The inhibitor belongs to the connection passed in, which lets a test choose whose leaving
    // releases it. Returns 0 on failure, so callers require a cookie other than 0.
    uint Inhibit(QDBusConnection& bus) const {
        QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                                           "org.freedesktop.ScreenSaver", "Inhibit");
        call << QString("video player") << QString("playing a film");
        const QDBusReply<uint> reply = bus.call(call);
        EXPECT_TRUE(reply.isValid()) << reply.error().message().toStdString();
        return reply.isValid() ? reply.value() : 0;
    }

    static HeadlessSway* sway_;
    static PrivateBus* bus_;
    static std::string* idleHost_;
    static std::string* show_;
    std::unique_ptr<QDBusConnection> test_;
    UserProcess daemon_;
};

HeadlessSway* IdleHostSway::sway_ = nullptr;
PrivateBus* IdleHostSway::bus_ = nullptr;
std::string* IdleHostSway::idleHost_ = nullptr;
std::string* IdleHostSway::show_ = nullptr;

TEST_F(IdleHostSway, ShowComesAfterTheIdleTimeGoesOnAKeyAndComesBack) {
    // Taken before the daemon starts, so its idle time cannot have begun earlier and a show within
    // 2 s of this point is too early.
    const auto started = Clock::now();
    StartDaemon(kIdleSeconds);
    EXPECT_NE(Status().find("source: org_kde_kwin_idle"), std::string::npos) << Status();

    // Not before the idle time...
    std::this_thread::sleep_until(started + std::chrono::milliseconds(kIdleSeconds * 1000 - 700));
    EXPECT_FALSE(ShowOnScreen("before-idle")) << "the show came before the idle time";
    EXPECT_EQ(ProcessesOf(*show_), 0);
    // ...but after it.
    ASSERT_TRUE(ShowComes(10s)) << daemon_.ErrorText();
    // Catches a show that came in the 700 ms between the check above and the full idle time.
    EXPECT_GE(Clock::now() - started, std::chrono::seconds(kIdleSeconds));
    // Called for the saved screenshot; the result was already established.
    ShowOnScreen("shown");
    EXPECT_EQ(ProcessesOf(*show_), 1);
    EXPECT_NE(Status().find("state: show"), std::string::npos) << Status();

    ASSERT_TRUE(sway_->TypeKey("a"));
    // Read after the key was typed, so the new idle period may have begun slightly earlier; the
    // 700 ms margin below absorbs that.
    const auto typed = Clock::now();
    EXPECT_TRUE(ShowGoes(5s)) << "the key did not end the show\n" << daemon_.ErrorText();
    EXPECT_TRUE(daemon_.Running()) << daemon_.ErrorText();
    EXPECT_NE(Status().find("state: active"), std::string::npos) << Status();

    // The next idle period brings it back, again not before its time.
    std::this_thread::sleep_until(typed + std::chrono::milliseconds(kIdleSeconds * 1000 - 700));
    EXPECT_FALSE(ShowOnScreen()) << "the show came back before the idle time";
    EXPECT_TRUE(ShowComes(10s)) << daemon_.ErrorText();

    // Ending the idle host ends its show too.
    daemon_.Signal(SIGTERM);
    EXPECT_TRUE(daemon_.WaitForExit(5s));
    // Status 0 means the daemon handled SIGTERM and exited by itself.
    EXPECT_EQ(daemon_.ExitStatus(), 0) << daemon_.ErrorText();
    EXPECT_TRUE(ShowGoes(5s)) << "the show outlived the idle host";
}

TEST_F(IdleHostSway, ScreenSaverInhibitorKeepsTheShowAwayUntilReleasedOrItsHolderLeaves) {
    StartDaemon(kIdleSeconds);
    ASSERT_TRUE(WaitUntil([&] { return test_->interface()->isServiceRegistered("org.freedesktop.ScreenSaver"); }, 5s))
        << "the idle host did not serve org.freedesktop.ScreenSaver\n" << daemon_.ErrorText();
    const uint cookie = Inhibit(*test_);
    ASSERT_NE(cookie, 0u);

    // 3.5 s, which is 1.5 s past the idle time.
    std::this_thread::sleep_for(std::chrono::milliseconds(kIdleSeconds * 1000 + 1500));
    EXPECT_FALSE(ShowOnScreen("inhibited")) << "the show came while an inhibitor was held";
    EXPECT_EQ(ProcessesOf(*show_), 0);
    EXPECT_NE(Status().find("inhibited: yes (video player (playing a film))"), std::string::npos) << Status();

    // The release goes to /ScreenSaver although the inhibitor was taken at
    // /org/freedesktop/ScreenSaver: the service has to answer on both paths and share its cookies
    // between them.
    QDBusMessage release = QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", "/ScreenSaver",
                                                          "org.freedesktop.ScreenSaver", "UnInhibit");
    release << cookie;
    const QDBusMessage answer = test_->call(release);
    EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
    EXPECT_TRUE(ShowComes(10s)) << "the show did not come after the release\n" << daemon_.ErrorText();
    // Input ends this show, so the second half starts from an active session with a new idle
    // period.
    ASSERT_TRUE(sway_->TypeKey("b"));
    ASSERT_TRUE(ShowGoes(5s));

    // A holder that leaves the bus without releasing: its inhibitor goes with it.
    {
        // A connection of its own, so that it can leave the bus while the test's stays.
        QDBusConnection holder = QDBusConnection::connectToBus(QString::fromStdString(bus_->Address()), "qs-holder");
        ASSERT_NE(Inhibit(holder), 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(kIdleSeconds * 1000 + 1500));
        EXPECT_FALSE(ShowOnScreen()) << "the show came while the second inhibitor was held";
    }
    // Has to follow the block: the connection stays open as long as the holder object refers to
    // it.
    QDBusConnection::disconnectFromBus("qs-holder");
    EXPECT_TRUE(ShowComes(10s)) << "the show did not come when the holder left\n" << daemon_.ErrorText();
}

TEST_F(IdleHostSway, LockScreenEndsTheShowAndHoldsItUntilUnlocked) {
    StartDaemon(kIdleSeconds);
    ASSERT_TRUE(ShowComes(10s)) << daemon_.ErrorText();
    // GNOME's lock screen says so under its own name, KDE's under org.freedesktop.ScreenSaver (which
    // the idle host serves itself here; its own service never sends it).
    const auto lockAs = [&](const char* path, const char* interface, bool active) {
        // The signal is sent from the test's own connection, standing in for a lock screen.
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, "ActiveChanged");
        signal << active;
        ASSERT_TRUE(test_->send(signal));
    };
    const auto lock = [&](bool active) { lockAs("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", active); };
    lock(true);
    EXPECT_TRUE(ShowGoes(5s)) << "the lock screen did not end the show\n" << daemon_.ErrorText();
    EXPECT_NE(Status().find("state: locked"), std::string::npos) << Status();
    ASSERT_TRUE(sway_->TypeKey("c"));  // input at the lock screen, then idle again: still nothing
    std::this_thread::sleep_for(std::chrono::milliseconds(kIdleSeconds * 1000 + 1500));
    EXPECT_FALSE(ShowOnScreen()) << "the show came while locked";
    EXPECT_EQ(ProcessesOf(*show_), 0);

    lock(false);
    EXPECT_TRUE(ShowComes(10s)) << "the show did not come after the unlock\n" << daemon_.ErrorText();

    // Sent while the show is on screen again, so this second form of the signal must end a running
    // show by itself.
    lockAs("/ScreenSaver", "org.freedesktop.ScreenSaver", true);
    EXPECT_TRUE(ShowGoes(5s)) << "org.freedesktop.ScreenSaver's lock screen did not end the show\n" << daemon_.ErrorText();
    EXPECT_NE(Status().find("state: locked"), std::string::npos) << Status();
    lockAs("/ScreenSaver", "org.freedesktop.ScreenSaver", false);
    EXPECT_TRUE(ShowComes(10s)) << "the show did not come after that unlock\n" << daemon_.ErrorText();
}

TEST_F(IdleHostSway, ActivateDeactivateAndStatusFromTheCommandLine) {
    // Ten minutes, far longer than the test, so a show seen here comes from --activate and not
    // from idleness.
    StartDaemon(600);
    const auto run = [&](const char* option) {
        // Runs the same program as a short-lived client, which finds the daemon through the
        // private bus address.
        return sway_->Run({*idleHost_, option}, {bus_->Environment()});
    };
    const test::ProcessResult status = run("--status");
    EXPECT_EQ(status.status, 0) << status.err;
    // One search for five adjacent lines, so their order and wording are checked along with the
    // values.
    EXPECT_NE(status.out.find("source: org_kde_kwin_idle\nshow: " + *show_ + "\ntimeout: 600 s\nstate: active\ninhibited: no"),
              std::string::npos)
        << status.out;

    // A show asked for while the user is active: the key that follows at once (the one that ran
    // the command, say) leaves it; a key once input has rested ends it.
    EXPECT_EQ(run("--activate").status, 0);
    ASSERT_TRUE(sway_->TypeKey("d"));
    EXPECT_TRUE(ShowComes(10s)) << daemon_.ErrorText();
    // Gives the first key time to take effect, if it wrongly did, and lets input rest so that the
    // next key counts.
    std::this_thread::sleep_for(1300ms);
    EXPECT_TRUE(ShowOnScreen()) << "the key right after --activate ended the show";
    ASSERT_TRUE(sway_->TypeKey("e"));
    EXPECT_TRUE(ShowGoes(5s)) << "a key did not end the show asked for\n" << daemon_.ErrorText();
    EXPECT_TRUE(daemon_.Running());

    EXPECT_EQ(run("--activate").status, 0);
    EXPECT_TRUE(ShowComes(10s)) << daemon_.ErrorText();
    EXPECT_EQ(run("--deactivate").status, 0);
    EXPECT_TRUE(ShowGoes(5s)) << daemon_.ErrorText();
    EXPECT_TRUE(daemon_.Running());

    // A second daemon in the same session refuses to start; with none, the commands say so.
    const test::ProcessResult second = sway_->Run({*idleHost_, *show_}, {bus_->Environment()});
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("already runs"), std::string::npos) << second.err;
    daemon_.Signal(SIGTERM);
    // The daemon must be gone before --status is asked again, or it could still answer.
    ASSERT_TRUE(daemon_.WaitForExit(5s));
    const test::ProcessResult none = run("--status");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no quillsaver-idle is running"), std::string::npos) << none.err;
}

}  // namespace
}  // namespace qs
