// quillsaver-idle on GNOME's path, with no Wayland display: a stand-in for Mutter's idle monitor
// (org.gnome.Mutter.IdleMonitor) and for the session manager's inhibitors on a private session
// bus, driven by the test; the real idle host starts and ends a real child process as the show.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QMap>
#include <QObject>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "PrivateBus.h"
#include "RunProcess.h"
#include "show_support.h"

namespace qs {

// Mutter's idle monitor as the test makes it: the idle time is what the test sets.
class MutterStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.IdleMonitor")
public:
    QList<qulonglong> Intervals;  // every AddIdleWatch

    // The idle time reaches `ms`: idle watches whose interval it crosses fire.
    void SetIdle(qulonglong ms) {
        for (auto it = IdleWatches_.cbegin(); it != IdleWatches_.cend(); ++it)
            if (it.value() > Idle_ && it.value() <= ms) emit WatchFired(it.key());
        Idle_ = ms;
    }
    bool WatchesInput() const { return !ActiveWatches_.isEmpty(); }
    // Input: the idle time starts again and the user-active watches fire once.
    void Input() {
        Idle_ = 0;
        for (const uint id : ActiveWatches_) emit WatchFired(id);
        ActiveWatches_.clear();
    }

public slots:
    uint AddIdleWatch(qulonglong interval) {
        Intervals << interval;
        IdleWatches_.insert(++Next_, interval);
        return Next_;
    }
    uint AddUserActiveWatch() {
        ActiveWatches_ << ++Next_;
        return Next_;
    }
    void RemoveWatch(uint id) {
        IdleWatches_.remove(id);
        ActiveWatches_.removeAll(id);
    }
    qulonglong GetIdletime() { return Idle_; }

signals:
    void WatchFired(uint id);

private:
    QMap<uint, qulonglong> IdleWatches_;
    QList<uint> ActiveWatches_;
    qulonglong Idle_ = 0;
    uint Next_ = 0;
};

// GNOME's session manager, answering IsInhibited(8) as the test says.
class SessionManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")
public:
    bool Inhibited = false;
public slots:
    bool IsInhibited(uint flags) { return Inhibited && (flags & 8); }
};

// KDE's power management policy agent, answering HasInhibition(4) as the test says.
class PolicyAgentStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.Solid.PowerManagement.PolicyAgent")
public:
    bool Inhibited = false;
public slots:
    bool HasInhibition(uint types) { return Inhibited && (types & 4); }
};

// logind's manager on the stand-in system bus: only the property the idle host reads.
class LogindStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
    Q_PROPERTY(QString BlockInhibited READ BlockInhibited)
public:
    QString Blocked;
    QString BlockInhibited() const { return Blocked; }
    // Sets the inhibitors and announces them as logind does, with PropertiesChanged.
    void Announce(QDBusConnection& bus, const QString& blocked) {
        Blocked = blocked;
        QDBusMessage changed =
            QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.DBus.Properties", "PropertiesChanged");
        changed << QString("org.freedesktop.login1.Manager") << QVariantMap{{"BlockInhibited", blocked}} << QStringList();
        bus.send(changed);
    }
};

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool Pump(const std::function<bool()>& ok, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!ok()) {
        if (Clock::now() >= end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text;
}

class IdleHostGnome : public ::testing::Test {
protected:
    void SetUp() override {
        e2e::EnsureQtCore();
        std::string pattern = "/tmp/qs-idle-gnome-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        bus_ = std::make_unique<test::PrivateBus>(root_);
        connection_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(bus_->Address()), "qs-gnome"));
        ASSERT_TRUE(connection_->isConnected());
        ASSERT_TRUE(connection_->registerObject("/org/gnome/Mutter/IdleMonitor/Core", &mutter_,
                                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(connection_->registerService("org.gnome.Mutter.IdleMonitor"));
        ASSERT_TRUE(connection_->registerObject("/org/gnome/SessionManager", &session_,
                                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(connection_->registerService("org.gnome.SessionManager"));
        ASSERT_TRUE(connection_->registerObject("/org/kde/Solid/PowerManagement/PolicyAgent", &policyAgent_,
                                                QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(connection_->registerService("org.kde.Solid.PowerManagement.PolicyAgent"));
        // logind lives on the system bus: a second private bus stands in for it.
        std::filesystem::create_directories(root_ + "/system");
        systemBus_ = std::make_unique<test::PrivateBus>(root_ + "/system");
        system_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(systemBus_->Address()), "qs-gnome-system"));
        ASSERT_TRUE(system_->isConnected());
        ASSERT_TRUE(system_->registerObject("/org/freedesktop/login1", &logind_, QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(system_->registerService("org.freedesktop.login1"));
        // The show: a real process that says it started and waits to be ended.
        show_ = root_ + "/show";
        // It notes its arguments and a variable of the session's environment.
        std::ofstream(show_) << "#!/bin/sh\necho \"$* $QS_SESSION_MARK\" > " << root_ << "/show.args\necho $$ > " << root_
                             << "/show.pid\nexec sleep 600\n";
        ::chmod(show_.c_str(), 0755);
    }
    void TearDown() override {
        if (daemon_ > 0) {
            ::kill(daemon_, SIGTERM);
            ::waitpid(daemon_, nullptr, 0);
        }
        connection_.reset();
        QDBusConnection::disconnectFromBus("qs-gnome");
        system_.reset();
        QDBusConnection::disconnectFromBus("qs-gnome-system");
        systemBus_.reset();
        bus_.reset();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    // A show that ignores SIGTERM (the ignored signal is kept across exec).
    void MakeStubbornShow() {
        std::ofstream(show_) << "#!/bin/sh\ntrap '' TERM\necho $$ > " << root_ << "/show.pid\nexec sleep 600\n";
    }

    // The idle host, its standard error in a file (DaemonSays).
    void SpawnDaemon(const std::string& desktop = "") {
        std::filesystem::create_directories(root_ + "/run");
        ::chmod((root_ + "/run").c_str(), 0700);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, (root_ + "/idle.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        daemon_ = test::SpawnProcess({std::string(QS_BIN_DIR) + "/quillsaver-idle", "--after", "2", show_},
                                     test::EnvironmentWith({bus_->Environment(), "WAYLAND_DISPLAY=",
                                                            "DBUS_SYSTEM_BUS_ADDRESS=" + systemBus_->Address(),
                                                            "XDG_CURRENT_DESKTOP=" + desktop,
                                                            "XDG_RUNTIME_DIR=" + root_ + "/run",
                                                            "XDG_CONFIG_HOME=" + root_ + "/config",
                                                            "QS_SESSION_MARK=session-42"}),
                                     &actions);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_GT(daemon_, 0);
    }
    std::string DaemonSays() const { return ReadText(root_ + "/idle.err"); }

    void StartDaemon() {
        SpawnDaemon();
        ASSERT_TRUE(Pump([&] { return !mutter_.Intervals.isEmpty(); }, 10s)) << "no idle watch was added\n" << DaemonSays();
        EXPECT_EQ(mutter_.Intervals.first(), 2000u);
    }

    // Calls the running idle host's control method, answering the stand-ins meanwhile.
    bool Control(const char* method) {
        QDBusMessage call = QDBusMessage::createMethodCall("org.lumoquill.QuillsaverIdle", "/org/lumoquill/QuillsaverIdle",
                                                           "org.lumoquill.QuillsaverIdle", method);
        QDBusPendingCall pending = connection_->asyncCall(call);
        Pump([&] { return pending.isFinished(); }, 5s);
        return pending.isFinished() && !pending.isError();
    }

    // The show's process id while it runs, else 0.
    pid_t ShowPid() const {
        const std::string text = ReadText(root_ + "/show.pid");
        const pid_t pid = text.empty() ? 0 : std::stoi(text);
        if (pid <= 0) return 0;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z' ? pid : 0;
    }
    bool ShowStarts() {
        return Pump([&] { return ShowPid() != 0; }, 5s);
    }
    bool ShowEnds() {
        return Pump([&] { return ShowPid() == 0; }, 5s);
    }
    // Lets the idle host answer for a while, with nothing else happening.
    void Settle(std::chrono::milliseconds time) {
        Pump([] { return false; }, time);
    }

    std::string Status() {
        QDBusMessage call = QDBusMessage::createMethodCall("org.lumoquill.QuillsaverIdle", "/org/lumoquill/QuillsaverIdle",
                                                           "org.lumoquill.QuillsaverIdle", "Status");
        QDBusPendingCall pending = connection_->asyncCall(call);
        Pump([&] { return pending.isFinished(); }, 5s);
        const QDBusReply<QString> reply(pending.reply());
        return reply.isValid() ? reply.value().toStdString() : "no answer";
    }

    std::string root_, show_;
    std::unique_ptr<test::PrivateBus> bus_;
    std::unique_ptr<QDBusConnection> connection_;
    std::unique_ptr<test::PrivateBus> systemBus_;
    std::unique_ptr<QDBusConnection> system_;
    MutterStandIn mutter_;
    SessionManagerStandIn session_;
    PolicyAgentStandIn policyAgent_;
    LogindStandIn logind_;
    pid_t daemon_ = -1;
};

TEST_F(IdleHostGnome, IdleWatchStartsTheShowUserActiveWatchEndsIt) {
    StartDaemon();
    EXPECT_NE(Status().find("source: org.gnome.Mutter.IdleMonitor"), std::string::npos) << Status();

    mutter_.SetIdle(1500);
    Settle(500ms);
    EXPECT_EQ(ShowPid(), 0) << "the show came before the idle watch fired";
    mutter_.SetIdle(2000);
    ASSERT_TRUE(ShowStarts());
    EXPECT_EQ(ReadText(root_ + "/show.args"), "/s session-42\n") << "not SHOW /s in the session's environment";
    EXPECT_NE(Status().find("state: show"), std::string::npos) << Status();

    mutter_.Input();
    ASSERT_TRUE(ShowEnds()) << "input did not end the show";
    EXPECT_NE(Status().find("state: active"), std::string::npos) << Status();

    mutter_.SetIdle(2000);
    EXPECT_TRUE(ShowStarts()) << "the show did not come back";
    mutter_.Input();
    EXPECT_TRUE(ShowEnds());
}

TEST_F(IdleHostGnome, SessionManagerInhibitorHoldsAndItsReleaseCountsTheIdleTimeAfresh) {
    StartDaemon();
    session_.Inhibited = true;
    mutter_.SetIdle(2000);
    Settle(1s);
    EXPECT_EQ(ShowPid(), 0) << "the show came while GNOME's session manager held an idle inhibitor";
    EXPECT_NE(Status().find("inhibited: yes (GNOME session)"), std::string::npos) << Status();

    // Released after 2 s idle: the next watch is 2 s further on, not at once.
    session_.Inhibited = false;
    QDBusMessage removed =
        QDBusMessage::createSignal("/org/gnome/SessionManager", "org.gnome.SessionManager", "InhibitorRemoved");
    removed << QVariant::fromValue(QDBusObjectPath("/org/gnome/SessionManager/Inhibitor1"));
    ASSERT_TRUE(connection_->send(removed));
    ASSERT_TRUE(Pump([&] { return mutter_.Intervals.contains(4000); }, 5s))
        << "no idle watch at the idle time so far plus the timeout";
    mutter_.SetIdle(3000);
    Settle(500ms);
    EXPECT_EQ(ShowPid(), 0) << "the show came before the fresh idle time";
    mutter_.SetIdle(4000);
    EXPECT_TRUE(ShowStarts());
    // Back from idle, the watch is the plain timeout again.
    mutter_.Input();
    ASSERT_TRUE(ShowEnds());
    ASSERT_TRUE(Pump([&] { return mutter_.Intervals.last() == 2000u; }, 5s));
    mutter_.SetIdle(2000);
    EXPECT_TRUE(ShowStarts());
}

TEST_F(IdleHostGnome, ShowThatIgnoresSigtermIsKilledThreeSecondsLater) {
    MakeStubbornShow();
    StartDaemon();
    mutter_.SetIdle(2000);
    ASSERT_TRUE(ShowStarts());
    // Taken before the input goes out: the daemon may see it before Input() returns.
    const auto asked = Clock::now();
    mutter_.Input();
    Settle(2s);
    EXPECT_NE(ShowPid(), 0) << "killed before its 3 s";
    EXPECT_TRUE(ShowEnds()) << "not killed";
    EXPECT_GE(Clock::now() - asked, 3s);
    EXPECT_LT(Clock::now() - asked, 5s);
}

TEST_F(IdleHostGnome, ShowThatEndsByItselfIsNotRestartedUntilTheNextIdle) {
    StartDaemon();
    mutter_.SetIdle(2000);
    ASSERT_TRUE(ShowStarts());
    const pid_t crashed = ShowPid();
    ::kill(crashed, SIGKILL);
    ASSERT_TRUE(ShowEnds());
    mutter_.SetIdle(5000);
    Settle(1s);
    EXPECT_EQ(ShowPid(), 0) << "restarted in the same idle period";
    EXPECT_NE(Status().find("state: idle"), std::string::npos) << Status();
    mutter_.Input();
    mutter_.SetIdle(2000);
    ASSERT_TRUE(ShowStarts());
    EXPECT_NE(ShowPid(), crashed);
}

// GNOME's, KDE's and logind's inhibitors each keep the show away at idle, --status names the one
// that holds, and once it lets go the next idle period brings the show.
TEST_F(IdleHostGnome, EachDesktopInhibitorKeepsTheShowAwayAndIsNamed) {
    struct Case {
        const char* Holder;
        std::function<void(bool)> Hold;
    };
    const Case cases[] = {
        {"GNOME session", [&](bool on) { session_.Inhibited = on; }},
        {"KDE power management", [&](bool on) { policyAgent_.Inhibited = on; }},
        {"logind", [&](bool on) { logind_.Blocked = on ? "handle-lid-switch:idle:sleep" : "sleep:shutdown"; }},
    };
    StartDaemon();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Holder);
        c.Hold(true);
        mutter_.SetIdle(2000);
        Settle(700ms);
        EXPECT_EQ(ShowPid(), 0) << "the show came while an inhibitor held\n" << DaemonSays();
        EXPECT_NE(Status().find(std::string("inhibited: yes (") + c.Holder + ")"), std::string::npos) << Status();
        c.Hold(false);
        mutter_.Input();
        mutter_.SetIdle(2000);
        EXPECT_TRUE(ShowStarts()) << DaemonSays();
        EXPECT_NE(Status().find("inhibited: no"), std::string::npos) << Status();
        mutter_.Input();
        ASSERT_TRUE(ShowEnds());
    }
}

// KDE and logind announce their inhibitors' changes (GNOME's case is above): a release while the
// session is idle counts the idle time afresh; one taken is heard too.
TEST_F(IdleHostGnome, AnnouncedReleasesCountTheIdleTimeAfresh) {
    struct Case {
        const char* Holder;
        std::function<void(bool)> Announce;
    };
    const Case cases[] = {
        {"KDE power management",
         [&](bool on) {
             policyAgent_.Inhibited = on;
             connection_->send(QDBusMessage::createSignal("/org/kde/Solid/PowerManagement/PolicyAgent",
                                                          "org.kde.Solid.PowerManagement.PolicyAgent",
                                                          "InhibitionsChanged"));
         }},
        {"logind", [&](bool on) { logind_.Announce(*system_, on ? "idle:sleep" : "sleep"); }},
    };
    StartDaemon();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Holder);
        c.Announce(true);
        mutter_.SetIdle(2000);
        Settle(700ms);
        EXPECT_EQ(ShowPid(), 0) << DaemonSays();
        EXPECT_NE(Status().find(std::string("inhibited: yes (") + c.Holder + ")"), std::string::npos) << Status();
        const auto afresh = mutter_.Intervals.count(4000);
        c.Announce(false);
        ASSERT_TRUE(Pump([&] { return mutter_.Intervals.count(4000) > afresh; }, 5s))
            << "the idle time was not counted afresh after the release\n" << DaemonSays();
        EXPECT_NE(Status().find("inhibited: no"), std::string::npos) << Status();
        mutter_.SetIdle(4000);
        EXPECT_TRUE(ShowStarts()) << DaemonSays();
        mutter_.Input();
        ASSERT_TRUE(ShowEnds());
        ASSERT_TRUE(Pump([&] { return mutter_.Intervals.last() == 2000u; }, 5s));
        c.Announce(true);
        EXPECT_TRUE(Pump([&] { return Status().find(std::string("inhibited: yes (") + c.Holder + ")") != std::string::npos; }, 5s))
            << Status();
        c.Announce(false);
        ASSERT_TRUE(Pump([&] { return Status().find("inhibited: no") != std::string::npos; }, 5s)) << Status();
    }
}

// A player's inhibitor that goes while the desktop's last answer held (here logind changed
// without a word) has the desktop asked again, and the idle time counts afresh from there.
TEST_F(IdleHostGnome, APlayersReleaseAsksLogindAgain) {
    StartDaemon();
    logind_.Blocked = "idle";
    QDBusMessage inhibit = QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                                          "org.freedesktop.ScreenSaver", "Inhibit");
    inhibit << QString("video player") << QString("playing");
    QDBusPendingCall taken = connection_->asyncCall(inhibit);
    ASSERT_TRUE(Pump([&] { return taken.isFinished(); }, 5s));
    const QDBusReply<uint> cookie(taken.reply());
    ASSERT_TRUE(cookie.isValid()) << cookie.error().message().toStdString();
    mutter_.SetIdle(2000);
    Settle(700ms);
    EXPECT_NE(Status().find("inhibited: yes (logind, video player (playing))"), std::string::npos) << Status();

    logind_.Blocked.clear();
    QDBusMessage release = QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                                          "org.freedesktop.ScreenSaver", "UnInhibit");
    release << cookie.value();
    QDBusPendingCall released = connection_->asyncCall(release);
    ASSERT_TRUE(Pump([&] { return released.isFinished(); }, 5s));
    ASSERT_TRUE(Pump([&] { return mutter_.Intervals.contains(4000); }, 5s))
        << "the idle time was not counted afresh after the release\n" << DaemonSays();
    mutter_.SetIdle(4000);
    EXPECT_TRUE(ShowStarts()) << DaemonSays();
}

TEST_F(IdleHostGnome, WithNoIdleSourceOnlyActivateStartsTheShow) {
    ASSERT_TRUE(connection_->unregisterService("org.gnome.Mutter.IdleMonitor"));
    SpawnDaemon();
    ASSERT_TRUE(Pump([&] { return DaemonSays().find("idle source: none") != std::string::npos; }, 10s)) << DaemonSays();
    EXPECT_NE(DaemonSays().find("quillsaver-idle: no idle source (no Wayland display"), std::string::npos) << DaemonSays();
    EXPECT_NE(DaemonSays().find("only quillsaver-idle --activate starts the show"), std::string::npos) << DaemonSays();
    EXPECT_NE(Status().find("source: none\n"), std::string::npos) << Status();
    EXPECT_EQ(ShowPid(), 0);

    ASSERT_TRUE(Control("Activate"));
    EXPECT_TRUE(ShowStarts()) << DaemonSays();
    ASSERT_TRUE(Control("Deactivate"));
    EXPECT_TRUE(ShowEnds()) << DaemonSays();
}

// A show asked for while the user is active: input at once leaves it (no user-active watch is set
// yet); once input has rested a moment, the next input ends it.
TEST_F(IdleHostGnome, ActivatedShowEndsOnInputOnceInputHasRested) {
    StartDaemon();
    ASSERT_TRUE(Control("Activate"));
    ASSERT_TRUE(ShowStarts());
    mutter_.Input();
    Settle(300ms);
    EXPECT_NE(ShowPid(), 0) << "input right after the request ended the show";
    EXPECT_FALSE(mutter_.WatchesInput());
    mutter_.SetIdle(1000);
    ASSERT_TRUE(Pump([&] { return mutter_.WatchesInput(); }, 5s)) << "no user-active watch once input rested\n" << DaemonSays();
    mutter_.Input();
    EXPECT_TRUE(ShowEnds()) << DaemonSays();
    // The idle watch is still the plain timeout.
    mutter_.SetIdle(2000);
    EXPECT_TRUE(ShowStarts()) << DaemonSays();
}

// GNOME and KDE serve org.freedesktop.ScreenSaver themselves: there the idle host leaves the name
// alone even while it is free (their service may simply not be up yet).
TEST_F(IdleHostGnome, OnGnomeOrKdeTheScreenSaverNameIsLeftToTheDesktop) {
    for (const char* desktop : {"ubuntu:GNOME", "KDE"}) {
        SCOPED_TRACE(desktop);
        SpawnDaemon(desktop);
        ASSERT_TRUE(Pump([&] { return DaemonSays().find("idle source:") != std::string::npos; }, 10s)) << DaemonSays();
        EXPECT_EQ(DaemonSays().find("serving org.freedesktop.ScreenSaver"), std::string::npos) << DaemonSays();
        EXPECT_FALSE(connection_->interface()->isServiceRegistered("org.freedesktop.ScreenSaver"));
        ::kill(daemon_, SIGTERM);
        ::waitpid(daemon_, nullptr, 0);
        daemon_ = -1;
    }
    SpawnDaemon("sway");
    ASSERT_TRUE(Pump([&] { return DaemonSays().find("idle source:") != std::string::npos; }, 10s)) << DaemonSays();
    EXPECT_NE(DaemonSays().find("serving org.freedesktop.ScreenSaver"), std::string::npos) << DaemonSays();
}

// An idle host killed outright (no chance to end its show) takes its show with it.
TEST_F(IdleHostGnome, ShowGoesWithAnIdleHostThatIsKilled) {
    StartDaemon();
    mutter_.SetIdle(2000);
    ASSERT_TRUE(ShowStarts());
    ::kill(daemon_, SIGKILL);
    ::waitpid(daemon_, nullptr, 0);
    daemon_ = -1;
    EXPECT_TRUE(ShowEnds()) << "the show outlived its idle host";
}

}  // namespace
}  // namespace qs

#include "idle_gnome_test.moc"
