// Whether a session can play sound, from its sockets and devices: with none, players are given
// the null output instead of searching every sound library (each of which prints errors).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include "TestFiles.h"
#include "platform/SoundDevice.h"

namespace qs {
namespace {

// A listening Unix socket at path, as a sound server leaves it.
class SocketFile {
public:
    explicit SocketFile(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("bind");
    }
    ~SocketFile() { ::close(fd_); }

private:
    int fd_;
};

TEST(SoundDevice, ASocketAnAddressOrAPcmDeviceMeansSoundCanPlay) {
    struct Case {
        const char* Name;
        std::string Socket;  // made under the folder, relative to it
        std::string File;    // a plain file (or device stand-in) made there
        bool PulseServer;
        bool CanPlay;
    };
    const Case cases[] = {
        {"nothing", "", "", false, false},
        {"PULSE_SERVER", "", "", true, true},
        {"session PulseAudio", "run/pulse/native", "", false, true},
        {"session PipeWire", "run/pipewire-0", "", false, true},
        {"system PulseAudio", "system/native", "", false, true},
        {"a file where the socket would be", "", "run/pulse/native", false, false},
        {"an ALSA playback device", "", "snd/pcmC0D0p", false, true},
        {"ALSA control and timer only", "", "snd/controlC0", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        test::TempDir dir;
        std::filesystem::create_directories(dir.File("run"));
        std::filesystem::create_directories(dir.File("snd"));
        std::unique_ptr<SocketFile> socket;
        if (!c.Socket.empty()) socket = std::make_unique<SocketFile>(dir.File(c.Socket));
        if (!c.File.empty()) {
            std::filesystem::create_directories(std::filesystem::path(dir.File(c.File)).parent_path());
            test::WriteFileBytes(dir.File(c.File), {});
        }
        SoundPlaces places;
        places.RuntimeDir = dir.File("run");
        places.PulseServer = c.PulseServer ? "tcp:localhost:4713" : "";
        places.SystemPulse = dir.File("system/native");
        places.AlsaDevices = dir.File("snd");
        EXPECT_EQ(SoundCanPlay(places), c.CanPlay);
    }
}

}  // namespace
}  // namespace qs
