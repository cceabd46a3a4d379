// quillcrate install SHOW [--name NAME] [--system] / uninstall NAME [--system]: puts a show where
// xscreensaver finds it (the user's shows folder and the `programs:` list of ~/.xscreensaver) and
// takes it away again.
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "Commands.h"
#include "IdleInstall.h"
#include "XScreensaverFile.h"
#include "display/TextRenderer.h"
#include "host/LaunchMode.h"
#include "package/Package.h"
#include "package/PosixFile.h"
#include "package/TempFiles.h"

namespace qs::tool {

namespace {

constexpr const char* kAppDefaults = "/etc/X11/app-defaults/XScreenSaver";
constexpr const char* kDescriptionFolder = "/usr/share/xscreensaver/config";

struct InstallOptions {
    std::string show, name;
    bool system = false;
    IdleInstallOptions idle;  // the Wayland idle host (IdleInstall.cpp)
};

std::string Home() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
    throw InputError("no home folder (HOME is not an absolute path)");
}

// Names become file names and words of xscreensaver's command line: keep them plain.
void CheckName(const std::string& name) {
    const bool plain = !name.empty() && name.size() <= 100 && name[0] != '.' && name[0] != '-' &&
                       name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                              "0123456789._+-") == std::string::npos;
    if (!plain) throw UsageError("the name \"" + name + "\" may hold only letters, digits, '.', '_', '+' and '-'");
}

// xscreensaver runs the command through the shell when it holds special characters, so a path
// with them would be split or interpreted: refuse it instead.
void CheckCommandPath(const std::string& path) {
    if (path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._+-") !=
        std::string::npos)
        throw InputError("the shows folder " + path +
                         " holds characters xscreensaver's command line cannot carry (set XDG_DATA_HOME)");
}

std::string ParentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

void MakeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw InputError("cannot make " + path + ": " + ErrnoText(errno));
}

// A folder above ours (the data folder, ~/.local): made 0700 when missing. Dotfile managers keep
// these as symbolic links, so a link is taken when it leads to a folder of the user's own; a link
// anywhere else is refused.
void MakeUpperFolder(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (const std::string parent = ParentOf(path); !parent.empty()) MakeUpperFolder(parent);
        return MakeFolder(path);
    }
    if (S_ISDIR(st.st_mode)) return;
    if (!S_ISLNK(st.st_mode)) throw InputError(path + " is not a folder");
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw InputError(path + " is a symbolic link that does not lead to a folder");
    if (st.st_uid != ::geteuid())
        throw InputError(path + " is a symbolic link to a folder that is not yours; it was left alone");
}

// Our own folders, `ours` and those inside it: made 0700 when missing, never a symbolic link.
void MakeOwnFolder(const std::string& path, const std::string& ours) {
    const std::string parent = ParentOf(path);
    if (path != ours && !parent.empty()) MakeOwnFolder(parent, ours);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (path == ours && !parent.empty()) MakeUpperFolder(parent);
        return MakeFolder(path);
    }
    if (S_ISLNK(st.st_mode))
        throw InputError(path + " is a symbolic link; quillcrate keeps its shows in a folder of its own");
    if (!S_ISDIR(st.st_mode)) throw InputError(path + " is not a folder");
}

// xscreensaver starts a program whose name ends in ".exe" or ".bin" (any case) as the player's
// presentation, in a window of its own: an installed show never carries that ending.
std::string WithoutPresentationEnding(std::string name) {
    while (IsPresentationName(name)) name.resize(name.size() - 4);
    return name;
}

// Files of the user's are read without following a link at their name; system files (the
// app-defaults are a link on Debian) may be links.
std::string ReadWhole(const std::string& path, bool followLink = false) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW)));
    if (!fd.Valid()) throw InputError("cannot read " + path + ": " + ErrnoText(errno));
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd.Get(), buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            throw InputError("cannot read " + path + ": " + ErrnoText(errno));
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

// Writes a new file beside `path` and renames it over `path`: a reader sees the old or the new
// file whole, and a symbolic link at `path` is replaced, never followed.
void WriteAtomically(const std::string& path, const std::string& data, mode_t mode) {
    const std::string temp = path + ".quillcrate-" + std::to_string(::getpid());
    {
        const UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.Valid()) throw InputError("cannot write " + temp + ": " + ErrnoText(errno));
        const bool ok = WriteAll(fd.Get(), data.data(), data.size()) && ::fchmod(fd.Get(), mode) == 0 &&
                        ::fsync(fd.Get()) == 0;
        if (!ok) {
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
}

// The user's ~/.xscreensaver as it is, or nullopt when there is none. A link is not ours to
// replace (dotfile managers keep the real file elsewhere).
std::optional<std::string> ReadUserFile(const std::string& path, mode_t& mode) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::nullopt;
        throw InputError("cannot read " + path + ": " + ErrnoText(errno));
    }
    if (S_ISLNK(st.st_mode))
        throw InputError(path + " is a symbolic link; it was left alone (add the entry to the file it points to)");
    if (!S_ISREG(st.st_mode)) throw InputError(path + " is not a regular file");
    mode = st.st_mode & 07777;
    return ReadWhole(path);
}

// The title as one quoted word of the list: UTF-8, without quotes, backslashes or controls.
std::string EntryTitle(const std::string& packageTitle, const std::string& name) {
    std::string title = Cp1252ToUtf8(packageTitle);
    for (char& c : title)
        if (c == '"' || c == '\\' || (static_cast<unsigned char>(c) < 0x20)) c = ' ';
    const size_t first = title.find_first_not_of(' ');
    return first == std::string::npos ? name : title.substr(first, title.find_last_not_of(' ') - first + 1);
}

std::string XmlEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// xscreensaver's settings program shows a saver by the description named after its program.
std::string Description(const std::string& name, const std::string& title) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<screensaver name=\"" + XmlEscaped(name) + "\" _label=\"" + XmlEscaped(title) + "\">\n"
           "  <command arg=\"--root\"/>\n"
           "  <_description>\n"
           "A slide show with animated transitions, music and captions, carried inside the program\n"
           "file itself. Its own settings (display time, order, effects, sound, exit conditions):\n"
           "run " + XmlEscaped(name) + " /c.\n"
           "  </_description>\n"
           "</screensaver>\n";
}

std::string DescriptionPath(const std::string& name) { return std::string(kDescriptionFolder) + "/" + name + ".xml"; }

void RequireRoot() {
    if (::geteuid() != 0) throw InputError("--system writes into " + std::string(kDescriptionFolder) + " and needs root");
    struct stat st {};
    if (::stat(kDescriptionFolder, &st) != 0 || !S_ISDIR(st.st_mode))
        throw InputError(std::string(kDescriptionFolder) + " does not exist (is xscreensaver installed?)");
}

struct Places {
    std::string Shows;     // the user's shows folder
    std::string UserFile;  // ~/.xscreensaver
};

Places PlacesOfUser() {
    return {WindowsFolder() + "/shows", Home() + "/.xscreensaver"};
}

void Install(const InstallOptions& o) {
    const auto package = ReadPackage(o.show);
    if (!package) throw InputError(o.show + ": not a show: " + package.error().Message());
    std::string name = o.name;
    if (!name.empty() && IsPresentationName(name))
        throw UsageError("the name \"" + name + "\" ends in \"" + name.substr(name.size() - 4) +
                         "\", which makes the show start as a presentation in a window of its own, not as a "
                         "screen saver: give a name without it");
    if (name.empty()) {
        // A show built as "Party.exe" is installed as "Party" (said so below).
        name = WithoutPresentationEnding(o.show.substr(o.show.rfind('/') + 1));
        if (name.empty()) name = "show";
    }
    CheckName(name);
    if (o.system) RequireRoot();
    const std::string title = EntryTitle(package->Strings.Title, name);

    const Places places = PlacesOfUser();
    const std::string target = places.Shows + "/" + name;
    CheckCommandPath(target);
    MakeOwnFolder(places.Shows, WindowsFolder());
    WriteAtomically(target, ReadWhole(o.show, true), 0755);

    mode_t mode = 0644;
    const std::optional<std::string> old = ReadUserFile(places.UserFile, mode);
    std::string file;
    if (old) {
        file = *old;
    } else {
        struct stat st {};
        file = ::stat(kAppDefaults, &st) == 0 ? UserFileFromDefaults(ReadWhole(kAppDefaults, true)) : "";
    }
    const std::string updated = AddProgram(file, target, ProgramEntry(title, target + " --root"));
    if (!old || updated != *old) WriteAtomically(places.UserFile, updated, mode);
    if (o.system) WriteAtomically(DescriptionPath(name), Description(name, title), 0644);

    if (o.name.empty() && name != o.show.substr(o.show.rfind('/') + 1))
        std::cout << "named \"" << name << "\": a show whose name ends in \".exe\" or \".bin\" starts as a "
                     "presentation, not as a screen saver\n";
    std::cout << "installed " << target << "\n"
              << (old && updated == *old ? "unchanged: " : old ? "updated: " : "created: ") << places.UserFile
              << " lists \"" << title << "\"\n";
    if (o.system) std::cout << "description: " << DescriptionPath(name) << "\n";
    std::cout << "To pick it: run xscreensaver-settings, choose \"" << title
              << "\" in the list (mode \"Only One Screen Saver\" shows only this one);\n"
                 "a running xscreensaver reads the file again by itself. Its own settings: "
              << target << " /c\n";
    InstallIdleHost(o.idle, target);
}

void Uninstall(const InstallOptions& o) {
    CheckName(o.name);
    if (o.system) RequireRoot();
    const Places places = PlacesOfUser();
    const std::string target = places.Shows + "/" + o.name;
    bool found = false;

    mode_t mode = 0644;
    if (const std::optional<std::string> file = ReadUserFile(places.UserFile, mode)) {
        if (const std::optional<std::string> updated = RemoveProgram(*file, target)) {
            WriteAtomically(places.UserFile, *updated, mode);
            std::cout << "removed the entry from " << places.UserFile << "\n";
            found = true;
        }
    }
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (::unlink(target.c_str()) != 0) throw InputError("cannot remove " + target + ": " + ErrnoText(errno));
        std::cout << "removed " << target << "\n";
        found = true;
    }
    if (o.system && ::unlink(DescriptionPath(o.name).c_str()) == 0) {
        std::cout << "removed " << DescriptionPath(o.name) << "\n";
        found = true;
    }
    found |= UninstallIdleHost(target);
    if (!found) {
        const std::string plain = WithoutPresentationEnding(o.name);
        const std::string hint = plain == o.name ? "" : " (shows are installed without that ending: try " + plain + ")";
        throw InputError("no show named " + o.name + " is installed" + hint);
    }
}

}  // namespace

void AddInstallCommands(CLI::App& app) {
    auto o = std::make_shared<InstallOptions>();
    CLI::App* install = app.add_subcommand("install", "Install a show for xscreensaver (this user)");
    install->add_option("SHOW", o->show, "The show file")->required();
    install->add_option("--name", o->name, "Its file name in the shows folder (default: the show's)");
    install->add_flag("--system", o->system, "Also write xscreensaver's description of it (as root)");
    AddIdleInstallOptions(*install, o->idle);
    install->callback([o] { Install(*o); });

    auto u = std::make_shared<InstallOptions>();
    CLI::App* uninstall = app.add_subcommand("uninstall", "Remove an installed show and its xscreensaver entry");
    uninstall->add_option("NAME", u->name, "The name it was installed under")->required();
    uninstall->add_flag("--system", u->system, "Also remove xscreensaver's description of it (as root)");
    uninstall->callback([u] { Uninstall(*u); });
}

}  // namespace qs::tool
