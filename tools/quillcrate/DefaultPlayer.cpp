// Where quillcrate finds the player a show is built on.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Commands.h"
#include "platform/ModulePlaces.h"

namespace qs::tool {

// readlink adds no terminating zero, so its count sets the length. A binary directly under / gives
// an empty string, and a caller that appends "/quillsaver" still gets a valid path.
std::string OwnFolder() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0) return ".";
    path.resize(static_cast<size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string DefaultPlayer() {
    std::vector<std::string> candidates{OwnFolder() + "/quillsaver"};
    if (!InstalledPlacesOff()) candidates.push_back(QS_INSTALLED_PLAYER);
    if (const char* path = std::getenv("PATH")) {
        std::string folders = path;
        for (size_t start = 0; start <= folders.size();) {
            const size_t end = std::min(folders.find(':', start), folders.size());
            // Empty and relative entries are skipped: "/usr/bin:bin:" adds just
            // /usr/bin/quillsaver.
            if (end > start && folders[start] == '/') candidates.push_back(folders.substr(start, end - start) + "/quillsaver");
            start = end + 1;
        }
    }
    // The first hit wins, so the order in which candidates were added is the priority.
    for (const std::string& candidate : candidates)
        if (::access(candidate.c_str(), R_OK | X_OK) == 0) return candidate;
    return {};
}

}  // namespace qs::tool
