// `quillcrate install` in a Wayland session: quillsaver-idle's settings and its start with the
// session, as a systemd user unit or an XDG autostart entry, in a fake home. No systemd user
// manager can run here (systemd is not PID 1), so the unit's path uses a systemctl stand-in that
// records its calls; the autostart path is the real one. Twice changes nothing; uninstall undoes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RunProcess.h"
#include "package/PackageBuilder.h"
#include "show_support.h"

namespace qs {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::RunProcess;
using ::testing::HasSubstr;
using ::testing::Not;

// A file that can't be opened gives an empty string, not an error. TakeLog and the loops that poll
// a child's output depend on this, as they may read before the file exists.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file's bytes and change time, to see that a second install wrote nothing.
std::string Fingerprint(const std::string& path) {
    // Rewriting the same bytes would still move the change time, so the time is compared along
    // with the text. The nanoseconds matter because two installs can fall within one second. lstat
    // takes the time of the path itself, so a link put in the file's place would show too.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "missing";
    return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" + ReadText(path);
}

// Each test gets its own temporary root, and Environment points the home, XDG folders and PATH of
// every quillcrate run into it. A test picks the way of starting by calling PretendUserManager or
// leaving the socket out, then runs Quillcrate and compares the files and the recorded systemctl
// calls.
class IdleInstall : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = "/tmp/qs-idle-install-XXXXXX";
        // mkdtemp fills in the X's in the string itself, so root_ can be set only afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (const char* dir : {"/home", "/config", "/data", "/run", "/tools"}) fs::create_directories(root_ + dir);
        ::chmod((root_ + "/run").c_str(), 0700);
        e2e::EnsureQtCore();
        PackageBuilder b;
        b.Strings.Title = "Idle Show";
        ItemEntry e;
        e.Extension = ".jpg";
        b.AddImage(e, e2e::SolidJpeg(64, 48, qRgb(200, 20, 20)));
        b.WriteShow(root_ + "/holiday", std::string(QS_BIN_DIR) + "/quillsaver");
        // The stand-in writes each call on a line of its log.
        std::ofstream(root_ + "/tools/systemctl") << "#!/bin/sh\necho \"$*\" >> " << Log() << "\n";
        ::chmod((root_ + "/tools/systemctl").c_str(), 0755);
    }
    void TearDown() override {
        // With the error code overload, a failed cleanup does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    std::string Log() const { return root_ + "/systemctl.log"; }
    std::string Settings() const { return root_ + "/config/lumoquill/idle.toml"; }
    std::string Unit() const { return root_ + "/config/systemd/user/quillsaver-idle.service"; }
    std::string Autostart() const { return root_ + "/config/autostart/quillsaver-idle.desktop"; }
    // The last part is the show's name: the file name of the show given to install, unless --name
    // sets another.
    std::string Installed() const { return root_ + "/data/lumoquill/shows/holiday"; }

    // A listening socket where systemctl looks for the user manager.
    void PretendUserManager() const {
        // bind creates the socket file and closing the descriptor leaves it there, so the path
        // lasts until NoUserManager removes it. bind fails on a path that already exists, so a
        // second call needs NoUserManager in between.
        fs::create_directories(root_ + "/run/systemd");
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = root_ + "/run/systemd/private";
        // snprintf cuts off a path that does not fit sun_path. This one is short: 27 characters of
        // root and 20 of "/run/systemd/private" make 47, where Linux has room for 108 with the
        // final null.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        // A failed ASSERT here leaves only this helper; the calling test carries on with a failure
        // recorded.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }

    // Removing a path that is not there is no error, so this may be called without a socket in
    // place.
    void NoUserManager() const { fs::remove(root_ + "/run/systemd/private"); }
    // systemd keeps enabled units as links in the wants folder of the target named by WantedBy,
    // here graphical-session.target.
    std::string EnablingLink() const {
        return root_ + "/config/systemd/user/graphical-session.target.wants/quillsaver-idle.service";
    }
    // What `systemctl --user enable` leaves, which the stand-in does not make.
    void LinkAsEnabled() const {
        // create_symlink throws if the link is already there, so a test may call this again only
        // after quillcrate has removed the link.
        fs::create_directories(fs::path(EnablingLink()).parent_path());
        fs::create_symlink(Unit(), EnablingLink());
    }

    std::vector<std::string> Environment(bool wayland) const {
        return {"HOME=" + root_ + "/home",
                "XDG_CONFIG_HOME=" + root_ + "/config",
                "XDG_DATA_HOME=" + root_ + "/data",
                "XDG_RUNTIME_DIR=" + root_ + "/run",
                "PATH=" + root_ + "/tools:/usr/bin:/bin",
                std::string("XDG_SESSION_TYPE=") + (wayland ? "wayland" : "x11"),
                wayland ? "WAYLAND_DISPLAY=wayland-7" : "WAYLAND_DISPLAY="};
    }

    ProcessResult Quillcrate(const std::vector<std::string>& args, bool wayland = true) const {
        std::vector<std::string> all{std::string(QS_BIN_DIR) + "/quillcrate"};
        all.insert(all.end(), args.begin(), args.end());
        return RunProcess(all, Environment(wayland));
    }

    // Emptying the log as it is read makes each check see only the calls since the last one. It
    // also lets a later test for a missing log mean that systemctl was not called at all.
    std::string TakeLog() const {
        const std::string text = ReadText(Log());
        fs::remove(Log());
        return text;
    }

    std::string root_;
};

TEST_F(IdleInstall, UnitWrittenEnabledAndStartedOnceThenUninstalled) {
    PretendUserManager();
    const ProcessResult first = Quillcrate({"install", root_ + "/holiday"});
    ASSERT_EQ(first.status, 0) << first.err;
    // The whole file is compared, so a changed comment line or default fails here. Without
    // --minutes the timeout is 5 minutes.
    EXPECT_EQ(ReadText(Settings()),
              "# quillsaver-idle: the show started when the session is idle, and after how long.\n"
              "# Written by quillcrate install; quillsaver-idle reads it when it starts.\n"
              "show = '" + Installed() + "'\nminutes = 5\n");
    const std::string unit = ReadText(Unit());
    // The line breaks on both sides pin the whole line, so extra arguments after the program would
    // fail.
    EXPECT_THAT(unit, HasSubstr("\nExecStart=" + std::string(QS_BIN_DIR) + "/quillsaver-idle\n"));
    EXPECT_THAT(unit, HasSubstr("\nWantedBy=graphical-session.target\n"));
    // The order counts: the manager must reload before it can enable a unit file it has not read.
    // The host reads its settings only when it starts, so new settings call for a restart, as a
    // plain start leaves a running host alone.
    EXPECT_EQ(TakeLog(),
              "--user daemon-reload\n--user enable --quiet quillsaver-idle.service\n"
              "--user restart quillsaver-idle.service\n");
    EXPECT_FALSE(fs::exists(Autostart()));

    const std::string settingsBefore = Fingerprint(Settings()), unitBefore = Fingerprint(Unit());
    const ProcessResult second = Quillcrate({"install", root_ + "/holiday"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(Fingerprint(Settings()), settingsBefore);
    EXPECT_EQ(Fingerprint(Unit()), unitBefore);
    EXPECT_THAT(second.out, HasSubstr("unchanged: " + Settings()));
    // Enabling and starting what already runs changes nothing; no reload, no restart.
    EXPECT_EQ(TakeLog(), "--user enable --quiet quillsaver-idle.service\n--user start quillsaver-idle.service\n");

    const ProcessResult removed = Quillcrate({"uninstall", "holiday"});
    ASSERT_EQ(removed.status, 0) << removed.err;
    EXPECT_FALSE(fs::exists(Settings()));
    EXPECT_FALSE(fs::exists(Unit()));
    EXPECT_FALSE(fs::exists(Installed()));
    // disable --now also stops the running host. The reload comes last, so that the manager drops
    // the unit whose file has gone.
    EXPECT_EQ(TakeLog(), "--user disable --now --quiet quillsaver-idle.service\n--user daemon-reload\n");
    EXPECT_EQ(Quillcrate({"uninstall", "holiday"}).status, 1) << "a second uninstall finds nothing";
}

TEST_F(IdleInstall, AutostartEntryWhereNoUserManagerRuns) {
    // No socket was made, so this install finds no user manager and has to fall back to the
    // autostart entry.
    ASSERT_EQ(Quillcrate({"install", root_ + "/holiday", "--minutes", "2.5"}).status, 0);
    const std::string entry = ReadText(Autostart());
    EXPECT_THAT(entry, HasSubstr("\n[Desktop Entry]\nType=Application\n"));
    EXPECT_THAT(entry, HasSubstr("\nExec=" + std::string(QS_BIN_DIR) + "/quillsaver-idle\n"));
    EXPECT_THAT(ReadText(Settings()), HasSubstr("\nminutes = 2.5\n"));
    EXPECT_FALSE(fs::exists(Unit()));
    EXPECT_FALSE(fs::exists(Log())) << "systemctl was called with no user manager: " << ReadText(Log());

    // Again without --minutes: the stored minutes stay and nothing is written.
    const std::string entryBefore = Fingerprint(Autostart()), settingsBefore = Fingerprint(Settings());
    ASSERT_EQ(Quillcrate({"install", root_ + "/holiday"}).status, 0);
    EXPECT_EQ(Fingerprint(Autostart()), entryBefore);
    EXPECT_EQ(Fingerprint(Settings()), settingsBefore);

    // The idle host reads what install stored (no session here: it says so and waits).
    const std::string errPath = root_ + "/idle.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The host keeps running until it is signalled, so its error output goes to a file that the
    // test can read meanwhile.
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> env = Environment(false);
    // The bus address names a socket that does not exist, so the host cannot reach a session bus
    // and reports no idle source.
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + root_ + "/no-bus");
    const pid_t idle = test::SpawnProcess({std::string(QS_BIN_DIR) + "/quillsaver-idle"}, test::EnvironmentWith(env), &actions);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_GT(idle, 0);
    // The stored 2.5 minutes come out as 2.5 x 60 = 150 seconds.
    const std::string expected = "show " + Installed() + " after 150 s idle; idle source: none";
    // Waits at most 100 x 50 ms, about 5 seconds, and stops as soon as the line appears. If it
    // never does, the check after the loop fails and shows the text.
    for (int i = 0; i < 100 && ReadText(errPath).find(expected) == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(idle, SIGTERM);
    int status = 0;
    ::waitpid(idle, &status, 0);
    // The file is read again after waitpid, when the host has ended and can write no more.
    EXPECT_THAT(ReadText(errPath), HasSubstr(expected));
    EXPECT_THAT(ReadText(errPath), HasSubstr("only quillsaver-idle --activate starts the show"));
    // SIGTERM is a normal way to end the host: it exits with 0 rather than dying of the signal.
    EXPECT_EQ(test::ExitCodeOf(status), 0);

    ASSERT_EQ(Quillcrate({"uninstall", "holiday"}).status, 0);
    EXPECT_FALSE(fs::exists(Autostart()));
    EXPECT_FALSE(fs::exists(Settings()));
}

TEST_F(IdleInstall, OutsideWaylandOnlyWithTheFlagAndNotStarted) {
    // The manager is there in both runs, so only the session type and the flag decide what
    // happens.
    PretendUserManager();
    // The show itself still installs with status 0; only the idle settings and the unit are left
    // out.
    ASSERT_EQ(Quillcrate({"install", root_ + "/holiday"}, false).status, 0);
    EXPECT_FALSE(fs::exists(Settings()));
    EXPECT_FALSE(fs::exists(Unit()));

    ASSERT_EQ(Quillcrate({"install", root_ + "/holiday", "--wayland"}, false).status, 0);
    EXPECT_TRUE(fs::exists(Settings()));
    // The log was not emptied between the two installs, so this also shows that the first one made
    // no systemctl call. There is no start or restart line because the host has no Wayland session
    // to run in.
    EXPECT_EQ(TakeLog(), "--user daemon-reload\n--user enable --quiet quillsaver-idle.service\n")
        << "started outside a Wayland session";
}

TEST_F(IdleInstall, UninstallOfAnotherShowLeavesTheSettings) {
    ASSERT_EQ(Quillcrate({"install", root_ + "/holiday"}).status, 0);
    // There is one settings file for all shows, so the second install points it at "other" while
    // both shows stay installed.
    ASSERT_EQ(Quillcrate({"install", root_ + "/holiday", "--name", "other", "--wayland"}).status, 0);
    EXPECT_THAT(ReadText(Settings()), HasSubstr("/shows/other'\n"));
    // Uninstalling removes the settings and the autostart entry only when the settings name the
    // show that goes.
    ASSERT_EQ(Quillcrate({"uninstall", "holiday"}).status, 0);
    EXPECT_TRUE(fs::exists(Settings())) << "the settings name the other show";
    EXPECT_TRUE(fs::exists(Autostart()));
}

TEST_F(IdleInstall, SymbolicLinksAreNotFollowed) {
    fs::create_directories(root_ + "/config/lumoquill");
    std::ofstream(root_ + "/elsewhere") << "keep me\n";
    fs::create_symlink(root_ + "/elsewhere", Settings());
    const ProcessResult r = Quillcrate({"install", root_ + "/holiday"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr(Settings()));
    // Neither the link nor its target may change: writing through the link would alter the target,
    // and replacing the link would lose the user's own arrangement.
    EXPECT_EQ(ReadText(root_ + "/elsewhere"), "keep me\n");
    EXPECT_TRUE(fs::is_symlink(Settings()));

    fs::remove(Settings());
    // remove takes only the link in the line before, not its target. Here it throws if the folder
    // is not empty, so a temporary file left by the refused install would fail the test.
    fs::remove(root_ + "/config/lumoquill");
    // Now the folder is the link, while idle.toml itself does not exist, so checking the last part
    // of the path alone would not be enough.
    fs::create_directory_symlink(root_ + "/home", root_ + "/config/lumoquill");
    const ProcessResult folder = Quillcrate({"install", root_ + "/holiday"});
    EXPECT_EQ(folder.status, 1);
    EXPECT_THAT(folder.err, HasSubstr("symbolic link"));
    // This is where the settings would have landed if the folder link had been followed.
    EXPECT_FALSE(fs::exists(root_ + "/home/idle.toml"));
}

TEST_F(IdleInstall, OneWayOfStartingAtATimeAndUninstallWithoutTheManagerStillTakesTheUnit) {
    PretendUserManager();
    ASSERT_EQ(Quillcrate({"install", root_ + "/holiday"}).status, 0);
    // With the link in place, the next install has something to clean up that systemctl would
    // normally remove.
    LinkAsEnabled();
    TakeLog();

    // Installed again where no user manager runs: the autostart entry replaces the unit.
    NoUserManager();
    const ProcessResult bare = Quillcrate({"install", root_ + "/holiday"});
    ASSERT_EQ(bare.status, 0) << bare.err;
    EXPECT_TRUE(fs::exists(Autostart()));
    EXPECT_FALSE(fs::exists(Unit()));
    // exists follows links and would say false for a link left dangling once the unit is gone.
    // is_symlink looks at the link itself.
    EXPECT_FALSE(fs::is_symlink(EnablingLink()));
    // Without a manager, quillcrate must delete the unit and its link by itself, with no systemctl
    // call.
    EXPECT_FALSE(fs::exists(Log())) << ReadText(Log());

    // And back: the unit replaces the entry.
    PretendUserManager();
    ASSERT_EQ(Quillcrate({"install", root_ + "/holiday"}).status, 0);
    EXPECT_TRUE(fs::exists(Unit()));
    EXPECT_FALSE(fs::exists(Autostart()));
    LinkAsEnabled();
    TakeLog();

    // Uninstalled from a session without the manager: the unit and its link go all the same.
    NoUserManager();
    const ProcessResult removed = Quillcrate({"uninstall", "holiday"});
    ASSERT_EQ(removed.status, 0) << removed.err;
    EXPECT_FALSE(fs::exists(Unit()));
    EXPECT_FALSE(fs::is_symlink(EnablingLink()));
    EXPECT_FALSE(fs::exists(Settings()));
    EXPECT_FALSE(fs::exists(Log())) << ReadText(Log());
}

TEST_F(IdleInstall, LinksAtTheUnitOrTheEntryAreRefused) {
    std::ofstream(root_ + "/elsewhere") << "keep me\n";
    // Both passes share one root, so each must remove its own link at the end, or the next install
    // would meet it too.
    for (const bool manager : {true, false}) {
        SCOPED_TRACE(manager ? "unit" : "autostart entry");
        const std::string path = manager ? Unit() : Autostart();
        if (manager) PretendUserManager(); else NoUserManager();
        fs::create_directories(fs::path(path).parent_path());
        fs::create_symlink(root_ + "/elsewhere", path);
        const ProcessResult r = Quillcrate({"install", root_ + "/holiday"});
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.err, HasSubstr(path));
        EXPECT_THAT(r.err, HasSubstr("symbolic link"));
        EXPECT_EQ(ReadText(root_ + "/elsewhere"), "keep me\n");
        EXPECT_TRUE(fs::is_symlink(path));
        fs::remove(path);
    }
}

// quillsaver-idle with no session at all: what it makes of its settings file and arguments. A
// daemon that starts prints its show and timeout and waits; a bad start is one clear line.
TEST_F(IdleInstall, IdleHostReadsItsSettingsOrSaysWhatIsWrong) {
    const std::string show = root_ + "/holiday";
    struct Case {
        const char* Name;
        std::optional<std::string> Settings;  // the file's text; none: no file
        std::vector<std::string> Args;
        // True for a host that starts and waits for a signal, false for one that exits by itself
        // with status 1.
        bool Runs;
        std::string Says;
        bool Linked = false;  // the settings file is a link to a good file elsewhere
    };
    // Holds no minutes line, so the rows can add their own.
    const std::string stored = "show = '" + show + "'\n";
    const Case cases[] = {
        {"no settings: 300 s", std::nullopt, {show}, true, "show " + show + " after 300 s idle; idle source: none"},
        {"stored minutes", stored + "minutes = 0.5\n", {show}, true, "after 30 s idle"},
        {"--after wins", stored + "minutes = 0.5\n", {"--after", "7", show}, true, "after 7 s idle"},
        {"stored show", stored + "minutes = 2\n", {}, true, "show " + show + " after 120 s idle"},
        {"nothing to show", std::nullopt, {}, false, "no show named and no settings in " + Settings()},
        {"damaged file", "show = '" + show + "\nminutes = 5\n", {}, false, Settings() + ": line 1: "},
        {"bad minutes", stored + "minutes = -3\n", {show}, false, Settings() + ": minutes: "},
        {"not a show", std::nullopt, {root_ + "/tools"}, false, root_ + "/tools is not an executable show file"},
        {"linked settings", std::nullopt, {}, false, Settings() + ": a symbolic link, not read", true},
    };
    std::vector<std::string> env = Environment(false);
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + root_ + "/no-bus");
    env.push_back("DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + root_ + "/no-bus");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clears the file or link of the row before, so that rows without settings really have
        // none. Only the link goes, not the file it leads to.
        fs::remove(Settings());
        fs::create_directories(fs::path(Settings()).parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the host starts.
        if (c.Settings) std::ofstream(Settings()) << *c.Settings;
        if (c.Linked) {
            std::ofstream(root_ + "/elsewhere.toml") << stored;
            fs::create_symlink(root_ + "/elsewhere.toml", Settings());
        }
        std::vector<std::string> args{std::string(QS_BIN_DIR) + "/quillsaver-idle"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        if (!c.Runs) {
            // RunProcess returns the finished program's status and output, so it serves only the
            // rows where the host ends by itself.
            const ProcessResult r = RunProcess(args, env);
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_THAT(r.err, HasSubstr(c.Says));
            // Exactly one line break: a second message or a usage text after the error would fail.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            continue;
        }
        const std::string errPath = root_ + "/idle.err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The rows share this file. O_TRUNC empties it, or the loop below could stop at the line
        // an earlier row left.
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const pid_t idle = test::SpawnProcess(args, test::EnvironmentWith(env), &actions);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_GT(idle, 0);
        // "idle source" stands at the end of the start line, after the show and timeout that the
        // row checks.
        for (int i = 0; i < 100 && ReadText(errPath).find("idle source") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(idle, SIGTERM);
        int status = 0;
        ::waitpid(idle, &status, 0);
        EXPECT_THAT(ReadText(errPath), HasSubstr(c.Says));
        EXPECT_EQ(test::ExitCodeOf(status), 0) << ReadText(errPath);
    }
}

}  // namespace
}  // namespace qs
