/*
 * Builds the paths of the saver's temporary files and of its data folder from environment
 * variables, with fixed fallbacks. TempFilePath asks TempFolder for a folder, which picks the
 * runtime or the system temporary location and has PrivateFolder create and check it, then appends
 * the base name and extension. Nothing is cached, so a changed environment or folder shows at the
 * next call.
 */
#include "package/TempFiles.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "package/PosixFile.h"

namespace qs {

namespace {

// Indexed by the value of TempName, so the order must match that enum. "SSSND" and "SSSnd" differ
// only in case and need a file system that tells them apart.
constexpr std::array<std::string_view, 11> kTempFileBases = {
    "SSIMG", "SSIMG.BMP", "SSIMGkk.BMP", "SSBG", "SSLG", "SSEB",
    "SSMASK", "SSSND", "SSSnd", "SSWIMG", "SSDATA.DAT",
};

// An environment folder counts only when absolute; a relative one would depend on the
// working directory of whoever started the saver.
std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value && value[0] == '/') return value;
    return {};
}

// Without a usable HOME the user's password entry decides, and "/" is the last resort.
std::string HomeFolder() {
    if (std::string home = AbsoluteEnv("HOME"); !home.empty()) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::string_view TempFileBase(TempName name) { return kTempFileBases[static_cast<size_t>(name)]; }

std::string_view MaskExtension(uint8_t maskFormat) {
    if (maskFormat == 0) return ".bmp";
    if (maskFormat == 1) return ".png";
    return ".gif";
}

Expected<std::string, std::string> PrivateFolder(const std::string& path) {
    // An existing entry is accepted here and judged by the checks below, which also run on a
    // folder just created.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return MakeUnexpected("cannot create " + path + ": " + ErrnoText(errno));
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return MakeUnexpected(path + ": " + ErrnoText(errno));
    if (S_ISLNK(st.st_mode)) return MakeUnexpected(path + " is a symlink");
    if (!S_ISDIR(st.st_mode)) return MakeUnexpected(path + " is not a directory");
    if (st.st_uid != ::geteuid()) return MakeUnexpected(path + " belongs to another user");
    // One bit for group or others is enough to refuse: 0755 & 077 leaves 055, and the message
    // shows "0755".
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return MakeUnexpected(path + " is open to other users (mode " + mode + ")");
    }
    return path + "/";
}

Expected<std::string, std::string> TempFolder() {
    // A runtime folder that does not exist (yet) sends us to the system temporary folder; one that
    // exists but holds a refused "lumoquill" entry is reported, not silently replaced.
    struct stat st {};
    // stat follows a symlink for the runtime folder itself; the strict lstat check applies to the
    // entry inside it.
    if (std::string runtime = AbsoluteEnv("XDG_RUNTIME_DIR");
        !runtime.empty() && ::stat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return PrivateFolder(WithoutTrailingSlash(runtime) + "/lumoquill");
    return PrivateFolder(SystemTempPath() + "lumoquill-" + std::to_string(::geteuid()));
}

std::string TempFilePath(TempName name, std::string_view ext) {
    auto folder = TempFolder();
    if (!folder) return {};
    return *folder + std::string(TempFileBase(name)) + std::string(ext);
}

std::string SystemTempPath() {
    std::string path = AbsoluteEnv("TMPDIR");
    if (path.empty()) path = "/tmp";
    // The root already ends in a slash, so "/" stays "/" while "/tmp/" and "/tmp" both give
    // "/tmp/".
    return WithoutTrailingSlash(path) + (path == "/" ? "" : "/");
}

std::string WindowsFolder() {
    std::string data = AbsoluteEnv("XDG_DATA_HOME");
    if (data.empty()) data = WithoutTrailingSlash(HomeFolder()) + "/.local/share";
    return WithoutTrailingSlash(data) + "/lumoquill";
}

int WindowsVersionCode() { return -1; }

}  // namespace qs
