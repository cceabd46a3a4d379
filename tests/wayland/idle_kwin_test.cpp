// quillsaver-idle under KWin 5.27 (kwin_wayland --virtual) with its own session bus: the idle
// source is ext-idle-notify-v1; the show comes after the idle time and not before, and user
// activity reported through KWin's own D-Bus (org.freedesktop.ScreenSaver.SimulateUserActivity,
// which resets KWin's idle timers; KWin offers no virtual keyboard for wtype) ends it. The show
// here is a plain child process: what is under test is the idle host's timing and its child.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "RunProcess.h"

namespace qs {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool WaitUntil(const std::function<bool()>& ok, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!ok()) {
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// KWin and its clients as an unprivileged user when the test runs as root (KWin wants a home it
// can write, and the installed binary's file capabilities cannot be taken up in a container, so a
// plain copy runs).
class KWinSession {
public:
    KWinSession() {
        std::string pattern = "/tmp/qs-kwin-XXXXXX";
        if (!::mkdtemp(pattern.data())) return;
        base_ = pattern;
        ::chmod(base_.c_str(), 0755);
        if (::geteuid() == 0) {
            const char* name = std::getenv("QS_TEST_USER");
            if (const passwd* pw = ::getpwnam(name && *name ? name : "nobody")) uid_ = pw->pw_uid, gid_ = pw->pw_gid;
        } else {
            uid_ = ::geteuid(), gid_ = ::getegid();
        }
        for (const auto& [dir, mode] : {std::pair{Runtime(), 0700}, std::pair{Home(), 0700}}) {
            fs::create_directories(dir);
            ::chmod(dir.c_str(), mode);
            if (::chown(dir.c_str(), uid_, gid_) != 0) return;
        }
        fs::copy_file("/usr/bin/kwin_wayland", base_ + "/kwin_wayland");
        ::chmod((base_ + "/kwin_wayland").c_str(), 0755);
        kwin_ = Spawn({"dbus-run-session", "--", "sh", "-c",
                       "echo \"$DBUS_SESSION_BUS_ADDRESS\" > " + Home() + "/bus.tmp && mv " + Home() + "/bus.tmp " +
                           Home() + "/bus && exec " + base_ +
                           "/kwin_wayland --virtual --socket wayland-qs --no-global-shortcuts --no-kactivities "
                           "--width 640 --height 480"},
                      base_ + "/kwin.log", {"QT_QPA_PLATFORM=offscreen"});
        ready_ = WaitUntil([&] { return fs::exists(Runtime() + "/wayland-qs") && fs::exists(Home() + "/bus"); }, 20s) &&
                 WaitUntil([&] { return Run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                             "string:org.freedesktop.ScreenSaver"})
                                            .out.find("true") != std::string::npos; },
                           20s);
    }
    ~KWinSession() {
        if (kwin_ > 0) {
            ::kill(-kwin_, SIGTERM);
            if (!WaitUntil([&] { return ::waitpid(kwin_, nullptr, WNOHANG) == kwin_; }, 5s))
                ::kill(-kwin_, SIGKILL), ::waitpid(kwin_, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    bool Ready() const { return ready_; }
    std::string Log() const { return ReadText(base_ + "/kwin.log"); }
    std::string Base() const { return base_; }
    std::string Runtime() const { return base_ + "/runtime"; }
    std::string Home() const { return base_ + "/home"; }

    std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> env{"PATH=/usr/bin:/bin", "HOME=" + Home(), "XDG_RUNTIME_DIR=" + Runtime(),
                                     "WAYLAND_DISPLAY=wayland-qs"};
        std::string bus = ReadText(Home() + "/bus");
        while (!bus.empty() && bus.back() == '\n') bus.pop_back();
        if (!bus.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);
        env.insert(env.end(), extra.begin(), extra.end());
        return env;
    }

    // Starts a program as the session's user, in a process group of its own; errors go to errPath.
    pid_t Spawn(const std::vector<std::string>& args, const std::string& errPath,
                const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> env = Environment(extra);
        std::vector<char*> argv, envp;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const pid_t pid = ::fork();
        if (pid != 0) {
            if (err >= 0) ::close(err);
            return pid;
        }
        ::setpgid(0, 0);
        if (err >= 0) ::dup2(err, 1), ::dup2(err, 2);
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0)) ::_exit(126);
        if (::chdir(Home().c_str()) != 0) ::_exit(126);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }

    test::ProcessResult Run(const std::vector<std::string>& args) const {
        const std::string out = base_ + "/run-" + std::to_string(++runs_) + ".txt";
        const pid_t pid = Spawn(args, out);
        int status = 0;
        ::waitpid(pid, &status, 0);
        test::ProcessResult r;
        r.status = test::ExitCodeOf(status);
        r.out = ReadText(out);
        return r;
    }

private:
    std::string base_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    pid_t kwin_ = -1;
    bool ready_ = false;
    mutable int runs_ = 0;
};

bool Alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return pid > 0 && close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z';
}

TEST(IdleHostKWin, ExtIdleNotifyStartsTheShowAndKWinsUserActivityEndsIt) {
    KWinSession kwin;
    ASSERT_TRUE(kwin.Ready()) << kwin.Log();
    const std::string show = kwin.Base() + "/show", idleHost = kwin.Base() + "/quillsaver-idle";
    const std::string pidFile = kwin.Home() + "/show.pid";
    std::ofstream(show) << "#!/bin/sh\necho $$ > " << pidFile << "\nexec sleep 600\n";
    ::chmod(show.c_str(), 0755);
    fs::copy_file(std::string(QS_BIN_DIR) + "/quillsaver-idle", idleHost);
    ::chmod(idleHost.c_str(), 0755);
    const auto showPid = [&] {
        const std::string text = ReadText(pidFile);
        return text.empty() ? 0 : std::stoi(text);
    };

    const auto started = Clock::now();
    const std::string log = kwin.Base() + "/idle.log";
    const pid_t daemon = kwin.Spawn({idleHost, "--after", "2", show}, log);
    ASSERT_GT(daemon, 0);
    std::this_thread::sleep_until(started + 1300ms);
    EXPECT_EQ(showPid(), 0) << "the show came before the idle time\n" << ReadText(log);
    ASSERT_TRUE(WaitUntil([&] { return Alive(showPid()); }, 10s)) << ReadText(log) << kwin.Log();
    EXPECT_GE(Clock::now() - started, 2s);
    const test::ProcessResult status = kwin.Run({idleHost, "--status"});
    EXPECT_NE(status.out.find("source: ext_idle_notifier_v1"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("state: show"), std::string::npos) << status.out;

    const pid_t first = showPid();
    const test::ProcessResult activity = kwin.Run({"dbus-send", "--session", "--print-reply",
                                                   "--dest=org.freedesktop.ScreenSaver", "/ScreenSaver",
                                                   "org.freedesktop.ScreenSaver.SimulateUserActivity"});
    EXPECT_EQ(activity.status, 0) << activity.out;
    EXPECT_TRUE(WaitUntil([&] { return !Alive(first); }, 5s)) << "activity did not end the show\n" << ReadText(log);
    EXPECT_TRUE(Alive(daemon)) << ReadText(log);

    // A show asked for while the user is active ends on activity too, once input has rested.
    EXPECT_EQ(kwin.Run({idleHost, "--activate"}).status, 0);
    ASSERT_TRUE(WaitUntil([&] { return showPid() != first && Alive(showPid()); }, 10s)) << ReadText(log);
    const pid_t asked = showPid();
    std::this_thread::sleep_for(1300ms);
    EXPECT_TRUE(Alive(asked));
    EXPECT_EQ(kwin.Run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.ScreenSaver", "/ScreenSaver",
                        "org.freedesktop.ScreenSaver.SimulateUserActivity"}).status, 0);
    EXPECT_TRUE(WaitUntil([&] { return !Alive(asked); }, 5s)) << "activity did not end the show asked for\n" << ReadText(log);

    ::kill(daemon, SIGTERM);
    int exit = 0;
    ::waitpid(daemon, &exit, 0);
    EXPECT_EQ(test::ExitCodeOf(exit), 0) << ReadText(log);
}

}  // namespace
}  // namespace qs
