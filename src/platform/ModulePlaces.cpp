#include "platform/ModulePlaces.h"

#include <unistd.h>

namespace qs {

namespace {

// The folder of the running program (the show file or quillcrate), without its name.
std::string ProgramFolder() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return ".";
    path.resize(static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

std::vector<std::string> ModulePlaces(const std::string& file) {
    const std::string own = ProgramFolder();
    return {own + "/" + file, own + "/../libexec/quillsaver/" + file, std::string(QS_INSTALLED_MODULE_DIR "/") + file,
            "/usr/libexec/quillsaver/" + file};
}

std::string JoinPlaces(const std::vector<std::string>& places) {
    std::string out;
    for (const std::string& place : places) out += (out.empty() ? "" : ", ") + place;
    return out;
}

}  // namespace qs
