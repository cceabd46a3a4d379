/*
 * Decides whether sound can play by looking for sockets, a server address or device files, without
 * opening any of them. The places are gathered separately from the check, and the default output
 * keeps the first answer for the whole process.
 */
#include "platform/SoundDevice.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace qs {
namespace {

bool IsSocket(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool HasPcmDevice(const std::string& folder) {
    std::error_code ec;
    // A folder that cannot be opened sets ec and gives an empty range, so the answer is false.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().filename().string().starts_with("pcm")) return true;
    return false;
}

}  // namespace

SoundPlaces SessionSoundPlaces() {
    SoundPlaces places;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) places.RuntimeDir = runtime;
    if (const char* server = std::getenv("PULSE_SERVER")) places.PulseServer = server;
    return places;
}

bool SoundCanPlay(const SoundPlaces& places) {
    if (!places.PulseServer.empty()) return true;
    if (!places.RuntimeDir.empty() &&
        (IsSocket(places.RuntimeDir + "/pulse/native") || IsSocket(places.RuntimeDir + "/pipewire-0")))
        return true;
    return IsSocket(places.SystemPulse) || HasPcmDevice(places.AlsaDevices);
}

std::string DefaultAudioOutput() {
    static std::once_flag checked;
    static bool canPlay = true;
    // Threads arriving during the first check wait for it, so none reads canPlay half-decided.
    std::call_once(checked, [] {
        canPlay = SoundCanPlay(SessionSoundPlaces());
        if (!canPlay) std::fprintf(stderr, "quillsaver: no sound device or sound server: sounds stay silent\n");
    });
    return canPlay ? std::string() : std::string("null");
}

}  // namespace qs
