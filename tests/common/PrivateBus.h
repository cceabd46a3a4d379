#pragma once
// A private D-Bus session bus for tests whose clients run as different users (the test as root,
// the programs under test as the compositor's user): any local user may connect and own names.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "RunProcess.h"

namespace qs::test {

class PrivateBus {
public:
    // The socket and the configuration go into `folder` (one the other users can reach).
    explicit PrivateBus(const std::string& folder) : socket_(folder + "/session-bus") {
        const std::string config = folder + "/session-bus.conf";
        std::ofstream c(config);
        c << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
             "<busconfig>\n  <type>session</type>\n  <listen>unix:path=" << socket_ << "</listen>\n"
             "  <auth>EXTERNAL</auth>\n"
             "  <policy context=\"default\">\n    <allow user=\"*\"/>\n    <allow own=\"*\"/>\n"
             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n    <allow eavesdrop=\"true\"/>\n"
             "  </policy>\n</busconfig>\n";
        c.close();
        pid_ = SpawnProcess({"dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile"}, EnvironmentWith({}));
        if (pid_ <= 0) throw std::runtime_error("cannot start dbus-daemon");
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::is_socket(socket_)) {
            if (std::chrono::steady_clock::now() > end) throw std::runtime_error("dbus-daemon made no socket " + socket_);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::chmod(socket_.c_str(), 0777);
    }
    ~PrivateBus() {
        if (pid_ > 0) ::kill(pid_, SIGTERM), ::waitpid(pid_, nullptr, 0);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    std::string Address() const { return "unix:path=" + socket_; }
    std::string Environment() const { return "DBUS_SESSION_BUS_ADDRESS=" + Address(); }

private:
    std::string socket_;
    pid_t pid_ = -1;
};

}  // namespace qs::test
