#pragma once
// What the benchmarks that run the real player share: a show of JPEG items, starting the player
// with its standard error on a pipe, ending it, and reading its memory figures.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "package/PackageBuilder.h"

extern char** environ;

namespace qs::bench {

// A show of `items` JPEG items taken from `jpegs` in turn: fitted to the screen, flat background,
// speed 10, muted, one monitor, no logo, Esc ends it. Callers set what differs (effects, seconds).
inline PackageBuilder JpegShow(const std::string& title, const std::vector<std::string>& jpegs, int items) {
    PackageBuilder b;
    b.Strings.Title = title;
    b.Header.EffectSpeed = 10;
    b.Header.SizeMode = 0;
    b.Header.BackStyle = 0;
    b.Header.Mute = 1;
    b.Header.ExitEsc = 1;
    b.Header.DisableTwoMonitors = 1;
    b.Header.LogoTransparentColor = kNoColor;
    ItemEntry entry;
    entry.Extension = ".jpg";
    for (int i = 0; i < items; ++i)
        b.AddImage(entry, Payload::FromFile(jpegs[static_cast<size_t>(i) % jpegs.size()], Compression::Never));
    return b;
}

// A started program; Err is the read end of its standard error when it was piped, else -1.
struct Started {
    pid_t Pid = 0;
    int Err = -1;
};

// Starts args with `variable`=`value` in its environment only (none when variable is null), its
// standard error on a pipe when pipeStderr.
inline Started Start(std::vector<std::string> args, const char* variable = nullptr, const std::string& value = "",
                     bool pipeStderr = false) {
    int fds[2] = {-1, -1};
    if (pipeStderr && ::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipeStderr) {
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
    }
    if (variable) ::setenv(variable, value.c_str(), 1);
    Started started;
    const int failed = posix_spawn(&started.Pid, argv[0], &actions, nullptr, argv.data(), environ);
    if (variable) ::unsetenv(variable);
    posix_spawn_file_actions_destroy(&actions);
    if (pipeStderr) ::close(fds[1]);
    if (failed != 0) {
        if (pipeStderr) ::close(fds[0]);
        throw std::runtime_error("cannot start " + args[0]);
    }
    started.Err = fds[0];
    return started;
}

// Ends the program: SIGTERM, and SIGKILL when it is still there after 2 s (feh now and then takes
// the signal and goes on waiting for X events).
inline void Stop(pid_t pid) {
    using namespace std::chrono_literals;
    ::kill(pid, SIGTERM);
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(5ms);
    }
}

// A "kB" field of the process's /proc status (VmRSS:, VmHWM:); -1 when it cannot be read.
inline long StatusKb(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

}  // namespace qs::bench
