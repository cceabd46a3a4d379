#pragma once
// A short-lived helper process for work that must not take the caller down: decoders of old
// formats parse untrusted bytes there, under a memory and CPU limit and a wall-clock deadline.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qs {

struct ChildLimits {
    int64_t MemoryBytes = int64_t{1} << 30;  // address space of the child
    std::chrono::milliseconds Time{5000};    // wall clock from the start; CPU time is capped to the same
};

// Starts args[0] (an absolute path) with args and only the given environment (nothing of the
// caller's: no display, no session bus, no home), in "/"; the child's standard input and output are
// both one end of a socket pair, its standard error goes to /dev/null, it inherits no other
// descriptor, may not grow files, dumps no core, dies with its parent and, where the kernel
// allows, runs in user and network namespaces of its own (no network at all). The destructor
// kills and reaps it. One thread at a time.
class ChildProcess {
public:
    using Clock = std::chrono::steady_clock;

    // Throws std::runtime_error when the process cannot be started.
    ChildProcess(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                 const ChildLimits& limits);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Whole transfers before the deadline; false when the child closed, failed or ran out of time.
    bool Send(std::span<const uint8_t> data);
    bool Receive(std::span<uint8_t> data);

    // Why the child stopped talking: out of time, ended by a signal or exit status. Reaps it.
    std::string EndReason();

private:
    bool WaitFor(short events);
    void KillAndReap();

    pid_t pid_ = -1;
    int fd_ = -1;
    Clock::time_point deadline_;
    bool timedOut_ = false;
    int status_ = 0;
    bool reaped_ = false;
};

}  // namespace qs
