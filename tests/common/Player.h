#pragma once
// A program under test as a child process: started with extra environment variables, watched,
// signalled, and killed if still running when the test ends.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "RunProcess.h"

namespace qs::test {

class Player {
public:
    // args[0] is the program; each "NAME=value" of extraEnv replaces NAME in the inherited environment.
    explicit Player(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {})
        : pid_(SpawnProcess(args, EnvironmentWith(extraEnv))) {}
    ~Player() {
        if (Running()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // Reaps the program once it has ended and keeps its status.
    bool Running() {
        if (pid_ <= 0 || exited_) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = status;
            return false;
        }
        return true;
    }
    // Waits up to `limit` for the end; true when the program has ended.
    bool WaitForExit(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (Running()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    void Signal(int signo) {
        if (Running()) ::kill(pid_, signo);
    }
    void Terminate() { Signal(SIGTERM); }
    // The exit status, 128 + the signal that ended it, or -1 while it has not been seen to end.
    int ExitStatus() const { return exited_ ? ExitCodeOf(status_) : -1; }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
};

}  // namespace qs::test
