/*
 * Builds an ordered list of candidate paths from a program's resolved folder and a few fixed
 * folders, and judges paths by the owner and mode bits found on disk. One helper makes both lists,
 * but only the module list is filtered on the way out; data places come back unjudged, and
 * FirstTrustedPlace can judge such a list later. No answer is cached, so a call sees the
 * environment and file system as they are at that moment.
 */
#include "platform/ModulePlaces.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace qs {

namespace {

// The folder of a program (the running one, the show file or quillcrate), without its name.
std::string ProgramFolder(const std::string& program) {
    // Resolving links first means a program started through a symlink is looked beside its real
    // file. realpath allocates the result here, hence free as the deleter.
    const std::unique_ptr<char, decltype(&std::free)> real(
        ::realpath(program.empty() ? "/proc/self/exe" : program.c_str(), nullptr), &std::free);
    if (!real) return ".";
    const std::string path = real.get();
    const size_t slash = path.rfind('/');
    // A program directly in the root, "/show", gives an empty folder, which still joins correctly:
    // "" + "/" + name.
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::vector<std::string> Places(const std::string& name, const char* installed, const char* relative,
                                 const char* debian, const std::string& program = {}) {
    const std::string own = ProgramFolder(program);
    // Order is preference. For /opt/q/bin/show the first two are /opt/q/bin/<name> and
    // /opt/q/bin/../<relative folder>/<name>; `relative` brings its own slashes.
    std::vector<std::string> places{own + "/" + name, own + relative + name};
    if (InstalledPlacesOff()) return places;
    // A fixed folder that is the program's own is already first in the list, so it is not added
    // twice.
    for (const std::string folder : {std::string(installed), std::string(QS_BUILD_BIN_DIR), std::string(debian)})
        if (folder != own) places.push_back(folder + "/" + name);
    return places;
}

// Why one file or folder of the chain is not to be trusted, or empty.
std::string WhyNot(const std::string& path, const struct stat& st, bool mayBeShared) {
    if (st.st_uid != 0 && st.st_uid != ::geteuid()) return path + " belongs to another user";
    const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    // Group write counts as well as world write: mode 0664 is refused even when the user owns the
    // file.
    if (othersWrite && !(mayBeShared && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)))
        return path + " can be written by others";
    return {};
}

}  // namespace

std::vector<std::string> ModulePlaces(const std::string& file, const std::string& program) {
    std::vector<std::string> places;
    for (std::string& place :
         Places(file, QS_INSTALLED_MODULE_DIR, "/../libexec/quillsaver/", "/usr/libexec/quillsaver", program)) {
        struct stat st {};
        // A place with no file stays in the list unjudged, so a later message can still name it.
        if (::stat(place.c_str(), &st) == 0) {
            if (const std::string why = WhyNotTrusted(place); !why.empty()) {
                // Said where a user running the show from a terminal (or xscreensaver's log) sees it.
                std::fprintf(stderr, "quillsaver: %s was passed over: %s\n", place.c_str(), why.c_str());
                continue;
            }
        }
        places.push_back(std::move(place));
    }
    return places;
}

std::vector<std::string> DataPlaces(const std::string& name) {
    return Places(name, QS_INSTALLED_DATA_DIR, "/../share/quillsaver/", "/usr/share/quillsaver");
}

std::string WhyNotTrusted(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) return path + ": " + std::strerror(errno);
    std::string at = real.get();
    // The file and the folder that holds it may not be shared; folders above may be, when sticky.
    for (int depth = 0;; ++depth) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) return at + ": " + std::strerror(errno);
        // Depth 0 is the file, 1 its folder. For /tmp/a.so, /tmp is at depth 1 and its sticky bit
        // does not help; for /tmp/show/a.so it is at depth 2 and may pass.
        if (std::string why = WhyNot(at, st, depth >= 2); !why.empty()) return why;
        if (at == "/") return {};
        const size_t slash = at.rfind('/');
        // Cutting "/tmp" at slash 0 would leave an empty string; "/" instead lets the loop reach
        // its end.
        at = slash == 0 ? "/" : at.substr(0, slash);
    }
}

std::string FirstTrustedPlace(const std::vector<std::string>& places, const std::string& inside, std::string& looked) {
    std::string passedOver;
    for (const std::string& place : places) {
        const std::string file = inside.empty() ? place : place + "/" + inside;
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        std::string why = WhyNotTrusted(file);
        // Judging the place on its own puts it at depth 0 and its parent at depth 1, so neither
        // gets the sticky-folder exception that the walk up from a deeper file could grant.
        if (why.empty() && !inside.empty()) why = WhyNotTrusted(place);
        if (why.empty()) return place;
        passedOver += "; " + file + " was passed over: " + why;
    }
    // Written only on failure; on success the caller's string is left as it was.
    looked = JoinPlaces(places) + passedOver;
    return {};
}

bool InstalledPlacesOff() {
    const char* off = std::getenv("QS_NO_INSTALLED_PLACES");
    return off && *off && std::strcmp(off, "0") != 0;
}

std::string JoinPlaces(const std::vector<std::string>& places) {
    std::string out;
    for (const std::string& place : places) out += (out.empty() ? "" : ", ") + place;
    return out;
}

}  // namespace qs
