#pragma once
// A private headless compositor for end-to-end tests on Wayland: sway (pixman rendering, fixed-size
// outputs, no Xwayland, no input devices; wtype brings a virtual keyboard), or weston (no
// layer-shell). sway refuses to run as root, so a root test runs the compositor and every client
// as the unprivileged user "nobody" (QS_TEST_USER names another) with a 0700 XDG_RUNTIME_DIR and a
// HOME of their own. That user may not be able to read the build tree (a clone under /root):
// programs and fixtures go through SharedFile/ShareProgram, a folder it can read.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "RunProcess.h"

namespace qs::test {

struct OutputRect {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;
    bool active = false;

    // The same place and size, whatever the names.
    bool SameArea(const OutputRect& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};

// A process started as the compositor's user; killed at the end of its scope if still running.
class UserProcess {
public:
    UserProcess() = default;
    UserProcess(pid_t pid, std::string errPath) : pid_(pid), errPath_(std::move(errPath)) {}
    ~UserProcess() {
        if (Running()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    UserProcess(UserProcess&& o) noexcept { *this = std::move(o); }
    UserProcess& operator=(UserProcess&& o) noexcept {
        std::swap(pid_, o.pid_), std::swap(exited_, o.exited_), std::swap(status_, o.status_);
        std::swap(errPath_, o.errPath_);
        return *this;
    }

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    bool Running() {
        if (pid_ <= 0 || exited_) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = status;
            return false;
        }
        return true;
    }
    bool WaitForExit(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (Running()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    void Signal(int signo) {
        if (Running()) ::kill(pid_, signo);
    }
    // The exit status, 128 + the signal that ended it, or -1 while it has not been seen to end.
    int ExitStatus() const { return exited_ ? ExitCodeOf(status_) : -1; }
    // What the process wrote to its standard error so far.
    std::string ErrorText() const {
        std::ifstream in(errPath_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
    std::string errPath_;
};

// What every headless compositor shares: its user and folders, the clients, the stop.
class HeadlessCompositor {
public:
    ~HeadlessCompositor() { Stop(); }
    HeadlessCompositor(const HeadlessCompositor&) = delete;
    HeadlessCompositor& operator=(const HeadlessCompositor&) = delete;

    bool Ready() const { return error_.empty(); }
    // Why the compositor is not running, with the end of its log.
    const std::string& Error() const { return error_; }

    // A path in a folder the compositor's user can read (fixtures are written there).
    std::string SharedFile(const std::string& name) const { return shared_ + "/" + name; }
    // Copies a program (and nothing else) where the compositor's user can run it; its new path.
    std::string ShareProgram(const std::string& path) const {
        const std::string copy = SharedFile(std::filesystem::path(path).filename().string());
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
        ::chmod(copy.c_str(), 0755);
        return copy;
    }
    // Makes a fixture written by this process readable by the compositor's user.
    void Share(const std::string& path) const { ::chmod(path.c_str(), 0755); }

    // The environment of a client: this process's, without any X display or other session.
    std::vector<std::string> ClientEnvironment(const std::vector<std::string>& extra = {}) const {
        static const char* const kDropped[] = {"DISPLAY=",  "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=", "HOME=",
                                               "SWAYSOCK=", "I3SOCK=",          "XAUTHORITY=",      "QT_QPA_PLATFORM=",
                                               "USER=",     "LOGNAME=",         "XDG_SESSION_TYPE="};
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            bool drop = false;
            for (const char* d : kDropped) drop |= entry.starts_with(d);
            for (const auto& x : extra) drop |= entry.starts_with(x.substr(0, x.find('=') + 1));
            if (!drop) env.push_back(entry);
        }
        for (const std::string& v : {"WAYLAND_DISPLAY=" + wayland_, "XDG_RUNTIME_DIR=" + runtime_, "HOME=" + home_,
                                     "SWAYSOCK=" + swaysock_, std::string("XDG_SESSION_TYPE=wayland"), "USER=" + userName_,
                                     "LOGNAME=" + userName_})
            env.push_back(v);
        env.insert(env.end(), extra.begin(), extra.end());
        return env;
    }

    // Starts a client as the compositor's user; its standard error goes to a file (ErrorText).
    UserProcess Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {}) {
        const std::string errPath = SharedFile("stderr-" + std::to_string(++spawned_) + ".txt");
        const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const pid_t pid = SpawnAsUser(args, ClientEnvironment(extraEnv), -1, errFd);
        if (errFd >= 0) ::close(errFd);
        return UserProcess(pid, errPath);
    }

    // Runs a client to its end as the compositor's user.
    ProcessResult Run(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {}) const {
        char outPath[] = "/tmp/qs-sway-out-XXXXXX";
        char errPath[] = "/tmp/qs-sway-err-XXXXXX";
        const int outFd = ::mkstemp(outPath);
        const int errFd = ::mkstemp(errPath);
        if (outFd < 0 || errFd < 0) throw std::runtime_error("mkstemp failed");
        const pid_t pid = SpawnAsUser(args, ClientEnvironment(extraEnv), outFd, errFd);
        ::close(outFd);
        ::close(errFd);
        ProcessResult result;
        if (pid > 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            result.status = ExitCodeOf(status);
        }
        result.out = SlurpAndRemove(outPath);
        result.err = SlurpAndRemove(errPath);
        return result;
    }

    const std::string& WaylandDisplay() const { return wayland_; }
    const std::string& RuntimeDir() const { return runtime_; }
    // The compositor's process (benchmarks read its CPU time).
    pid_t CompositorPid() const { return compositor_; }

protected:
    HeadlessCompositor() = default;

    // Makes the user's folders (the compositor's config can go in SharedFile).
    void Prepare() {
        ResolveUser();
        char pattern[] = "/tmp/qs-wayland-XXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        base_ = pattern;
        ::chmod(base_.c_str(), 0755);
        shared_ = base_ + "/shared";
        runtime_ = base_ + "/runtime";
        home_ = base_ + "/home";
        MakeUserDir(shared_, 0755, false);
        MakeUserDir(runtime_, 0700, true);
        MakeUserDir(home_, 0700, true);
    }

    // Starts the compositor, its log in the temporary folder, and waits for its Wayland socket
    // (and sway's IPC socket when needIpc).
    void Launch(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, bool needIpc) {
        logFd_ = ::open((base_ + "/compositor.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::vector<std::string> env = ClientEnvironment(extraEnv);
        std::erase_if(env, [](const std::string& e) { return e.starts_with("WAYLAND_DISPLAY=") || e.starts_with("SWAYSOCK="); });
        compositor_ = SpawnAsUser(args, env, logFd_, logFd_);
        if (compositor_ <= 0) throw std::runtime_error("cannot start " + args[0]);
        WaitForSockets(args[0], needIpc);
    }

    // Clients started from now on connect to this display (a compositor started as a client).
    void UseDisplay(const std::string& name) { wayland_ = name; }
    // sway's IPC socket the clients are given (SWAYSOCK), and a new one from now on.
    const std::string& SwaySock() const { return swaysock_; }
    void UseSwaySock(const std::string& path) { swaysock_ = path; }

    std::string LogTail() const {
        std::ifstream in(base_ + "/compositor.log");
        std::stringstream s;
        s << in.rdbuf();
        const std::string all = s.str();
        return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
    }

    std::string error_;
    std::string shared_, home_;

private:
    void Stop() {
        if (compositor_ > 0) {
            ::kill(compositor_, SIGTERM);
            for (int i = 0; i < 100 && compositor_ > 0; ++i) {
                if (::waitpid(compositor_, nullptr, WNOHANG) == compositor_) compositor_ = -1;
                else std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (compositor_ > 0) ::kill(compositor_, SIGKILL), ::waitpid(compositor_, nullptr, 0);
        }
        if (logFd_ >= 0) ::close(logFd_);
        if (!base_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(base_, ec);
        }
    }

    void ResolveUser() {
        if (::geteuid() != 0) {
            uid_ = ::geteuid(), gid_ = ::getegid();
            const passwd* pw = ::getpwuid(uid_);
            userName_ = pw ? pw->pw_name : "user";
            return;
        }
        const char* name = std::getenv("QS_TEST_USER");
        userName_ = name && *name ? name : "nobody";
        const passwd* pw = ::getpwnam(userName_.c_str());
        if (!pw) throw std::runtime_error("no user '" + userName_ + "' to run sway as (sway refuses root)");
        uid_ = pw->pw_uid, gid_ = pw->pw_gid;
        asOther_ = true;
    }

    void MakeUserDir(const std::string& path, mode_t mode, bool own) const {
        if (::mkdir(path.c_str(), mode) != 0) throw std::runtime_error("cannot make " + path);
        ::chmod(path.c_str(), mode);
        if (own && asOther_ && ::chown(path.c_str(), uid_, gid_) != 0)
            throw std::runtime_error("cannot hand " + path + " to " + userName_);
    }

    // fork + setuid rather than runuser, so the test holds the client's own process id.
    pid_t SpawnAsUser(const std::vector<std::string>& args, const std::vector<std::string>& env, int outFd,
                      int errFd) const {
        std::vector<char*> argv, envp;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        if (outFd >= 0) ::dup2(outFd, 1);
        if (errFd >= 0) ::dup2(errFd, 2);
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) ::dup2(null, 0);
        ::setpgid(0, 0);  // a Ctrl-C of the test must not reach the compositor before it is stopped
        if (asOther_ && (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0)) ::_exit(126);
        if (::chdir(home_.empty() ? "/" : home_.c_str()) != 0) ::_exit(126);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }

    bool CompositorRunning() {
        if (compositor_ <= 0) return false;
        if (::waitpid(compositor_, nullptr, WNOHANG) == compositor_) {
            compositor_ = -1;
            return false;
        }
        return true;
    }

    void WaitForSockets(const std::string& program, bool needIpc) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < end) {
            if (!CompositorRunning()) throw std::runtime_error(program + " ended at start:\n" + LogTail());
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(runtime_, ec)) {
                const std::string name = e.path().filename().string();
                if (name.starts_with("wayland-") && !name.ends_with(".lock") && e.is_socket()) wayland_ = name;
                if (name.starts_with("sway-ipc.") && e.is_socket()) swaysock_ = e.path().string();
            }
            if (!wayland_.empty() && (!needIpc || !swaysock_.empty())) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        throw std::runtime_error(program + " made no socket in " + runtime_ + ":\n" + LogTail());
    }

    std::string base_, runtime_;
    std::string wayland_, swaysock_;
    std::string userName_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool asOther_ = false;
    pid_t compositor_ = -1;
    int logFd_ = -1;
    int spawned_ = 0;
};

class HeadlessSway : public HeadlessCompositor {
public:
    struct Size {
        int width, height;
    };

    // The desktop's colour (0xRRGGBB) where nothing covers it: a client's surface is told from it.
    static constexpr uint32_t kDesktop = 0x5A6E82;

    // Outputs HEADLESS-1, HEADLESS-2, ... of the given sizes, placed left to right from (0, 0).
    explicit HeadlessSway(std::vector<Size> outputs = {{800, 600}, {640, 480}}) : sizes_(std::move(outputs)) {
        try {
            Prepare();
            WriteConfig();
            Launch({"sway", "--config", config_},
                   {"WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1",
                    "WLR_HEADLESS_OUTPUTS=" + std::to_string(sizes_.size())},
                   true);
            WaitForOutputs();
            HoldKeyboard();
        } catch (const std::exception& e) {
            error_ = e.what();
        }
    }

    ProcessResult Msg(const std::vector<std::string>& args) const {
        std::vector<std::string> all{"swaymsg"};
        all.insert(all.end(), args.begin(), args.end());
        return Run(all);
    }
    // sway's tree of windows as JSON text (layer surfaces are not in it).
    std::string Tree() const { return Msg({"-r", "-t", "get_tree"}).out; }

    std::vector<OutputRect> Outputs() const {
        std::vector<OutputRect> outputs;
        const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(Msg({"-r", "-t", "get_outputs"}).out));
        for (const auto& v : doc.array()) {
            const QJsonObject o = v.toObject();
            const QJsonObject r = o["rect"].toObject();
            outputs.push_back({o["name"].toString().toStdString(), r["x"].toInt(), r["y"].toInt(),
                               r["width"].toInt(), r["height"].toInt(), o["active"].toBool()});
        }
        return outputs;
    }

    // A screenshot of a rectangle of the layout as PPM bytes (empty when grim failed).
    std::string Grab(int x, int y, int width, int height) const {
        const std::string geometry =
            std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" + std::to_string(height);
        const ProcessResult r = Run({"grim", "-t", "ppm", "-g", geometry, "-"});
        return r.status == 0 ? r.out : std::string();
    }
    std::string Grab(const OutputRect& o) const { return Grab(o.x, o.y, o.width, o.height); }

    // Types one key (an XKB keysym name such as "Escape" or "a") through a virtual keyboard.
    bool TypeKey(const std::string& keysym) const { return Run({"wtype", "-k", keysym}).status == 0; }

    // Adds a headless output of the given size right of the others; its name, or "" on failure.
    std::string CreateOutput(int width, int height) {
        std::vector<std::string> before;
        int right = 0;
        for (const auto& o : Outputs()) before.push_back(o.name), right = std::max(right, o.x + o.width);
        if (Msg({"create_output"}).status != 0) return {};
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::string name;
        while (std::chrono::steady_clock::now() < end) {
            for (const auto& o : Outputs()) {
                if (std::find(before.begin(), before.end(), o.name) != before.end()) continue;
                if (o.width == width && o.height == height && o.x == right) return o.name;
                // Asked again until it holds: a nested sway's output takes the size its window is
                // first given after the mode was set.
                name = o.name;
                Msg({"output", o.name, "mode", Mode(width, height), "position", std::to_string(right), "0"});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(name.empty() ? 20 : 100));
        }
        return {};
    }

protected:
    static std::string Mode(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

    // swaybg has painted the desktop colour (a pixel of each output, PPM: 3 bytes after the header).
    bool DesktopDrawn() const {
        for (const auto& o : Outputs()) {
            const std::string ppm = Grab(o.x, o.y, 1, 1);
            if (ppm.size() < 3) return false;
            const auto* p = reinterpret_cast<const unsigned char*>(ppm.data() + ppm.size() - 3);
            if ((uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]) != kDesktop) return false;
        }
        return true;
    }

    // A sway config with outputs <prefix>1, <prefix>2, ... of the given sizes, left to right.
    static void WriteSwayConfig(const std::string& path, const std::string& prefix, const std::vector<Size>& sizes) {
        std::ofstream c(path);
        c << "xwayland disable\n"
             "default_border none\n"
             "focus_follows_mouse no\n"
             "output * bg #5A6E82 solid_color\n";
        int x = 0;
        for (size_t i = 0; i < sizes.size(); ++i) {
            c << "output " << prefix << i + 1 << " mode " << Mode(sizes[i].width, sizes[i].height) << " position "
              << x << " 0\n";
            x += sizes[i].width;
        }
        if (!c) throw std::runtime_error("cannot write " + path);
        ::chmod(path.c_str(), 0644);
    }

private:
    void WriteConfig() {
        config_ = shared_ + "/sway.config";
        WriteSwayConfig(config_, "HEADLESS-", sizes_);
    }

    // The outputs exist with the sizes the config gives them.
    void WaitForOutputs() {
        WaitForSizedOutputs("HEADLESS-", sizes_, "sway", [this] { return LogTail(); });
    }

protected:
    // Outputs <prefix>1, <prefix>2, ... have the given sizes and the desktop is drawn.
    void WaitForSizedOutputs(const std::string& prefix, const std::vector<Size>& sizes, const std::string& who,
                             const std::function<std::string()>& log) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            const auto outputs = Outputs();
            size_t sized = 0;
            for (size_t i = 0; i < sizes.size(); ++i)
                for (const auto& o : outputs)
                    if (o.name == prefix + std::to_string(i + 1) && o.width == sizes[i].width &&
                        o.height == sizes[i].height)
                        ++sized;
            if (sized == sizes.size() && DesktopDrawn()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        throw std::runtime_error(who + "'s outputs did not take their sizes:\n" + Msg({"-t", "get_outputs"}).out + log());
    }

private:
    // wtype's keyboard lives only while it types, and a client asks for its wl_keyboard only when
    // the seat gains one: a key typed before that request reaches no one (often, on a loaded
    // machine). A keyboard held for sway's lifetime gives every client its wl_keyboard from the start.
    void HoldKeyboard() {
        heldKeyboard_ = Spawn({"wtype", "-s", "86400000"});
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end && heldKeyboard_.Running()) {
            const auto inputs = QJsonDocument::fromJson(QByteArray::fromStdString(Msg({"-r", "-t", "get_inputs"}).out));
            for (const auto& v : inputs.array())
                if (v.toObject()["type"].toString() == QLatin1String("keyboard")) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        throw std::runtime_error("sway's seat got no keyboard from wtype:\n" + heldKeyboard_.ErrorText());
    }

    std::vector<Size> sizes_;
    std::string config_;
    UserProcess heldKeyboard_;
};

// sway run as a client of a headless sway (its Wayland backend): each of its outputs WL-1, WL-2, ...
// is a window of the outer sway, and closing that window takes the output away as unplugging a
// monitor does, its wl_output global removed (sway 1.7 keeps a headless output it is told to
// disable). Clients, swaymsg and grim talk to the inner sway.
class NestedSway : public HeadlessSway {
public:
    // Outputs WL-1, WL-2, ... of the given sizes, placed left to right from (0, 0).
    explicit NestedSway(const std::vector<Size>& outputs) : HeadlessSway({{1600, 1000}}) {
        if (!Ready()) return;
        try {
            outerSock_ = SwaySock();
            // Floating, the windows take the sizes their outputs ask for rather than tiles.
            if (Msg({"for_window [app_id=\"wlroots\"] floating enable"}).status != 0)
                throw std::runtime_error("the outer sway refused a window rule");
            inner_ = Spawn({"sway", "--config", WriteInnerConfig(outputs)},
                           {"WLR_BACKENDS=wayland", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1",
                            "WLR_WL_OUTPUTS=" + std::to_string(outputs.size())});
            WaitForInner();
            WaitForSizedOutputs("WL-", outputs, "the nested sway", [this] { return inner_.ErrorText(); });
        } catch (const std::exception& e) {
            error_ = e.what();
        }
    }
    ~NestedSway() {
        inner_.Signal(SIGTERM);
        inner_.WaitForExit(std::chrono::seconds(2));
    }

    // Closes the output's window in the outer sway; true once the inner sway has let the output go.
    bool RemoveOutput(const std::string& name) {
        const ProcessResult r = OuterMsg({"[app_id=\"wlroots\" title=\" - " + name + "$\"] kill"});
        if (r.status != 0) return false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            const ProcessResult listed = Msg({"-t", "get_outputs"});
            if (listed.status == 0 && listed.out.find(" " + name + " ") == std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // swaymsg to the outer sway.
    ProcessResult OuterMsg(const std::vector<std::string>& args) const {
        std::vector<std::string> all{"swaymsg", "-s", outerSock_};
        all.insert(all.end(), args.begin(), args.end());
        return Run(all);
    }

private:
    std::string WriteInnerConfig(const std::vector<Size>& outputs) const {
        const std::string path = SharedFile("nested-sway.config");
        WriteSwayConfig(path, "WL-", outputs);
        return path;
    }

    // The inner sway's Wayland and IPC sockets are there: from now on clients use them.
    void WaitForInner() {
        const std::string outer = WaylandDisplay();
        const std::string ipcEnd = "." + std::to_string(inner_.Pid()) + ".sock";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < end) {
            if (!inner_.Running()) throw std::runtime_error("the nested sway ended at start:\n" + inner_.ErrorText());
            std::string wayland, ipc;
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(RuntimeDir(), ec)) {
                const std::string name = e.path().filename().string();
                if (name.starts_with("wayland-") && !name.ends_with(".lock") && name != outer && e.is_socket())
                    wayland = name;
                if (name.starts_with("sway-ipc.") && name.ends_with(ipcEnd) && e.is_socket()) ipc = e.path().string();
            }
            if (!wayland.empty() && !ipc.empty()) {
                UseDisplay(wayland);
                UseSwaySock(ipc);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        throw std::runtime_error("the nested sway made no sockets:\n" + inner_.ErrorText());
    }


    std::string outerSock_;
    UserProcess inner_;
};

// weston's headless backend with pixman rendering: one output, xdg-shell and no layer-shell.
// Screenshots need its debug protocol, so it runs with --debug.
class HeadlessWeston : public HeadlessCompositor {
public:
    struct Size {
        int width, height;
    };

    HeadlessWeston(int width, int height) {
        try {
            Prepare();
            LaunchHeadless(width, height);
        } catch (const std::exception& e) {
            error_ = e.what();
        }
    }

    // Outputs of the given sizes, left to right from (0, 0). weston 10's headless backend makes one
    // output only (no --output-count; further [output] sections are ignored), so a second weston
    // runs inside it on its Wayland backend, one window per output; clients and screenshots go to
    // that one.
    explicit HeadlessWeston(const std::vector<Size>& outputs) {
        try {
            Prepare();
            int width = 0, height = 0;
            for (const Size& o : outputs) width += o.width + 100, height = std::max(height, o.height + 100);
            LaunchHeadless(width, height);
            const std::string ini = SharedFile("nested-weston.ini");
            {
                std::ofstream c(ini);
                for (size_t i = 0; i < outputs.size(); ++i)
                    c << "[output]\nname=WL" << i + 1 << "\nmode=" << outputs[i].width << "x" << outputs[i].height
                      << "\n\n";
                if (!c) throw std::runtime_error("cannot write " + ini);
            }
            ::chmod(ini.c_str(), 0644);
            nested_ = Spawn({"weston", "--backend=wayland-backend.so", "--use-pixman", "--debug", "--idle-time=0",
                             "--output-count=" + std::to_string(outputs.size()), "--config=" + ini,
                             "--socket=" + std::string(kNested)});
            WaitForNested();
        } catch (const std::exception& e) {
            error_ = e.what();
        }
    }

    // The whole output as PNG bytes through weston-screenshooter (empty when it failed).
    std::string Screenshot() {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(home_, ec))
            if (e.path().filename().string().starts_with("wayland-screenshot")) std::filesystem::remove(e.path(), ec);
        if (Run({"weston-screenshooter"}).status != 0) return {};
        for (const auto& e : std::filesystem::directory_iterator(home_, ec))
            if (e.path().filename().string().starts_with("wayland-screenshot")) {
                std::ifstream in(e.path(), std::ios::binary);
                std::stringstream s;
                s << in.rdbuf();
                return s.str();
            }
        return {};
    }

private:
    static constexpr const char* kNested = "nested-weston";

    void LaunchHeadless(int width, int height) {
        Launch({"weston", "--backend=headless-backend.so", "--use-pixman", "--debug", "--idle-time=0",
                "--width=" + std::to_string(width), "--height=" + std::to_string(height)},
               {}, false);
    }

    // The nested weston's socket is there: from now on clients connect to it.
    void WaitForNested() {
        const std::string socket = RuntimeDir() + "/" + kNested;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < end) {
            if (!nested_.Running()) throw std::runtime_error("the nested weston ended at start:\n" + nested_.ErrorText());
            if (std::filesystem::is_socket(socket)) return UseDisplay(kNested);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        throw std::runtime_error("the nested weston made no socket:\n" + nested_.ErrorText());
    }

    UserProcess nested_;
};

}  // namespace qs::test
