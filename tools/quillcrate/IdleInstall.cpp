#include "IdleInstall.h"

#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <vector>

#include "Commands.h"
#include "idle/IdleSettings.h"
#include "package/PosixFile.h"

extern char** environ;

namespace qs::tool {

namespace {

constexpr const char* kUnitName = "quillsaver-idle.service";
// Both files carry this line: uninstall removes only what install wrote.
constexpr const char* kMark = "# Written by quillcrate install; quillcrate uninstall removes it.";

std::string ConfigHome() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') return config;
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::string(home) + "/.config";
    throw InputError("no config folder (neither XDG_CONFIG_HOME nor HOME is an absolute path)");
}

bool InWaylandSession() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return (type && std::string(type) == "wayland") || (display && *display);
}

// systemctl talks to the user manager through this socket; without it there is none to enable.
bool UserManagerRuns() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return false;
    struct stat st {};
    return ::stat((std::string(runtime) + "/systemd/private").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The unit's ExecStart and the entry's Exec are command lines: keep the program's path plain
// rather than quote it for two syntaxes.
void CheckPlainPath(const std::string& path) {
    if (path.empty() || path[0] != '/' ||
        path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._+-") != std::string::npos)
        throw InputError("the path " + path + " holds characters a unit's command line cannot carry");
}

bool IsExecutable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// quillsaver-idle beside quillcrate (a build tree or the installed pair), else on PATH.
std::string IdleProgram() {
    const std::string beside = OwnFolder() + "/quillsaver-idle";
    if (IsExecutable(beside)) return beside;
    if (const char* path = std::getenv("PATH")) {
        std::string folders = path;
        for (size_t start = 0; start <= folders.size();) {
            const size_t end = std::min(folders.find(':', start), folders.size());
            const std::string candidate = folders.substr(start, end - start) + "/quillsaver-idle";
            if (candidate[0] == '/' && IsExecutable(candidate)) return candidate;
            start = end + 1;
        }
    }
    throw InputError("quillsaver-idle was not found beside quillcrate or on PATH (it hosts shows on Wayland)");
}

// Our own folder: made 0700 when missing, never a symbolic link; the folders above it are made
// when missing and otherwise taken as they are.
void MakeFolder(const std::string& path, bool own) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (own && S_ISLNK(st.st_mode)) throw InputError(path + " is a symbolic link; it was left alone");
        if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw InputError(path + " is not a folder");
        return;
    }
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) MakeFolder(path.substr(0, slash), false);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw InputError("cannot make " + path + ": " + ErrnoText(errno));
}

// The file's text, or nullopt when it does not exist; a link at its name is refused.
std::optional<std::string> ReadOwnFile(const std::string& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.Valid()) {
        if (errno == ENOENT) return std::nullopt;
        throw InputError("cannot read " + path + ": " + ErrnoText(errno) + (errno == ELOOP ? " (a symbolic link)" : ""));
    }
    std::string text;
    char buffer[8192];
    for (ssize_t n; (n = ::read(fd.Get(), buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw InputError("cannot read " + path + ": " + ErrnoText(errno));
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

// Writes the file whole under a new name and renames it over the old one; false when the file
// already held exactly this text (nothing written).
bool WriteIfChanged(const std::string& path, const std::string& text) {
    if (ReadOwnFile(path) == text) return false;
    const std::string temp = path + ".quillcrate-" + std::to_string(::getpid());
    {
        const UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!fd.Valid()) throw InputError("cannot write " + temp + ": " + ErrnoText(errno));
        if (!WriteAll(fd.Get(), text.data(), text.size()) || ::fsync(fd.Get()) != 0) {
            const int error = errno;
            ::unlink(temp.c_str());
            throw InputError("cannot write " + temp + ": " + ErrnoText(error));
        }
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        throw InputError("cannot replace " + path + ": " + ErrnoText(error));
    }
    return true;
}

// Removes the file when install wrote it; true when it did.
bool RemoveOurs(const std::string& path) {
    const std::optional<std::string> text = ReadOwnFile(path);
    if (!text || text->find(kMark) == std::string::npos) return false;
    if (::unlink(path.c_str()) != 0) throw InputError("cannot remove " + path + ": " + ErrnoText(errno));
    std::cout << "removed " << path << "\n";
    return true;
}

std::string Unit(const std::string& program) {
    return std::string(kMark) +
           "\n[Unit]\n"
           "Description=quillsaver idle host: the installed show when the session is idle\n"
           "PartOf=graphical-session.target\n"
           "After=graphical-session.target\n"
           "\n[Service]\n"
           "ExecStart=" + program + "\n"
           "Restart=on-failure\n"
           "\n[Install]\n"
           "WantedBy=graphical-session.target\n";
}

std::string AutostartEntry(const std::string& program) {
    return std::string(kMark) +
           "\n[Desktop Entry]\n"
           "Type=Application\n"
           "Name=quillsaver idle host\n"
           "Comment=Starts the installed quillsaver show when the session is idle\n"
           "Exec=" + program + "\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::string UnitPath() { return ConfigHome() + "/systemd/user/" + kUnitName; }
std::string AutostartPath() { return ConfigHome() + "/autostart/quillsaver-idle.desktop"; }
// Where `systemctl --user enable` links the unit.
std::string EnablingLinkPath() { return ConfigHome() + "/systemd/user/graphical-session.target.wants/" + kUnitName; }

// systemctl --user ARGS..., its output passed through; false when it failed.
bool Systemctl(const std::vector<std::string>& args) {
    std::vector<std::string> all{"systemctl", "--user"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, "systemctl", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void RequireSystemctl(const std::vector<std::string>& args) {
    if (!Systemctl(args)) {
        std::string line = "systemctl --user";
        for (const auto& a : args) line += " " + a;
        throw InputError(line + " failed");
    }
}

// With no user manager to disable it, the unit's enabling link is removed by hand, and only when
// it points at our unit.
void RemoveEnablingLink() {
    const std::string link = EnablingLinkPath();
    char target[4096];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    if (n <= 0 || std::string(target, static_cast<size_t>(n)) != UnitPath()) return;
    if (::unlink(link.c_str()) != 0) throw InputError("cannot remove " + link + ": " + ErrnoText(errno));
    std::cout << "removed " << link << "\n";
}

// Takes away the unit install wrote: disabled and stopped by the user manager where one runs,
// else unlinked by hand. The unit may have been written in another session than this one.
void RemoveUnit() {
    const std::optional<std::string> text = ReadOwnFile(UnitPath());
    if (!text || text->find(kMark) == std::string::npos) return;
    const bool manager = UserManagerRuns();
    if (manager) {
        Systemctl({"disable", "--now", "--quiet", kUnitName});
    } else {
        RemoveEnablingLink();
    }
    RemoveOurs(UnitPath());
    if (manager) Systemctl({"daemon-reload"});
}

}  // namespace

void AddIdleInstallOptions(CLI::App& install, IdleInstallOptions& options) {
    install.add_flag("--wayland", options.Wayland,
                     "Also set up quillsaver-idle outside a Wayland session (it starts the show on Wayland)");
    install.add_option("--minutes", options.Minutes, "Idle minutes before the show starts on Wayland (default 5)")
        ->check(CLI::Range(0.1, 1440.0));
}

void InstallIdleHost(const IdleInstallOptions& options, const std::string& installedShow) {
    if (!options.Wayland && !InWaylandSession()) return;
    const std::string program = IdleProgram();
    CheckPlainPath(program);

    const std::string settingsPath = ConfigHome() + "/lumoquill/idle.toml";
    idle::IdleSettings settings{installedShow, 5};
    if (options.Minutes > 0) {
        settings.Minutes = options.Minutes;
    } else {
        try {
            if (const auto stored = idle::ReadIdleSettings(settingsPath)) settings.Minutes = stored->Minutes;
        } catch (const std::runtime_error& e) {
            std::cerr << "quillcrate: " << e.what() << ": replaced\n";
        }
    }
    MakeFolder(ConfigHome() + "/lumoquill", true);
    const bool settingsChanged = WriteIfChanged(settingsPath, idle::FormatIdleSettings(settings));
    std::cout << (settingsChanged ? "written: " : "unchanged: ") << settingsPath << " (quillsaver-idle starts "
              << installedShow << " after " << settings.Minutes << " min idle)\n";

    // One way of starting it at a time: the other, from an earlier install, goes.
    if (!UserManagerRuns()) {
        RemoveUnit();
        MakeFolder(ConfigHome() + "/autostart", false);
        const bool changed = WriteIfChanged(AutostartPath(), AutostartEntry(program));
        std::cout << (changed ? "written: " : "unchanged: ") << AutostartPath()
                  << " (no systemd user manager: quillsaver-idle starts with the next session)\n";
        return;
    }
    RemoveOurs(AutostartPath());
    MakeFolder(ConfigHome() + "/systemd/user", false);
    const bool unitChanged = WriteIfChanged(UnitPath(), Unit(program));
    if (unitChanged) RequireSystemctl({"daemon-reload"});
    RequireSystemctl({"enable", "--quiet", kUnitName});
    // Started now only where a Wayland session is there to serve; it reads its settings at start.
    if (InWaylandSession()) RequireSystemctl({settingsChanged || unitChanged ? "restart" : "start", kUnitName});
    std::cout << (unitChanged ? "written and enabled: " : "enabled: ") << UnitPath() << "\n";
}

bool UninstallIdleHost(const std::string& installedShow) {
    const std::string settingsPath = ConfigHome() + "/lumoquill/idle.toml";
    std::optional<idle::IdleSettings> stored;
    try {
        stored = idle::ReadIdleSettings(settingsPath);
    } catch (const std::runtime_error& e) {
        std::cerr << "quillcrate: " << e.what() << ": left alone\n";
        return false;
    }
    if (!stored || stored->Show != installedShow) return false;
    RemoveUnit();
    RemoveOurs(AutostartPath());
    if (::unlink(settingsPath.c_str()) != 0) throw InputError("cannot remove " + settingsPath + ": " + ErrnoText(errno));
    std::cout << "removed " << settingsPath << "\n";
    return true;
}

}  // namespace qs::tool
