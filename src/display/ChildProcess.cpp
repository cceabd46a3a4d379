/*
 * Runs a helper program and exchanges bytes with it over a socket pair, all under one deadline
 * fixed at construction. The constructor forks; the child restricts itself in BecomeChild and
 * executes the program, while the parent keeps a non-blocking end. Send and Receive repeat partial
 * transfers and sleep in WaitFor, so time used by one call is gone for the next. After either
 * returns false, EndReason tells why from timedOut_ or the exit status. Once reaped_ is set, the
 * process is neither signalled nor waited for again.
 */
#include "display/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace qs {
namespace {

// The pointers lead into the caller's strings, which must stay alive and unchanged until exec. The
// closing null ends the list, as execve requires.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

// Between fork and exec only async-signal-safe calls: limits, namespaces, descriptors, exec.
[[noreturn]] void BecomeChild(int socket, int devNull, const ChildLimits& limits, char* const* argv, char* const* envp) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    // A user namespace of its own (no rights over anything outside it) with an empty network
    // namespace (no interface, no abstract socket such as the session bus) where the kernel
    // allows unprivileged namespaces; elsewhere the child runs without them.
    ::unshare(CLONE_NEWUSER | CLONE_NEWNET);
    // _exit skips the exit handlers and stdio buffers copied from the parent. Status 127 reaches
    // the caller through EndReason.
    if (::chdir("/") != 0) ::_exit(127);
    const rlim_t memory = static_cast<rlim_t>(limits.MemoryBytes);
    // RLIMIT_CPU counts whole seconds, so the limit goes to the next one up: 5000 ms gives 6, and
    // 500 ms gives 1 instead of 0.
    const rlim_t cpuSeconds = static_cast<rlim_t>(limits.Time.count() / 1000 + 1);
    const struct rlimit as{memory, memory}, cpu{cpuSeconds, cpuSeconds}, none{0, 0};
    ::setrlimit(RLIMIT_AS, &as);
    ::setrlimit(RLIMIT_CPU, &cpu);
    ::setrlimit(RLIMIT_CORE, &none);
    ::setrlimit(RLIMIT_FSIZE, &none);
    // Caches a library may try to write then fail with EFBIG instead of killing the child.
    struct sigaction ignore {};
    // An ignored signal stays ignored across exec, whereas a handler function would be reset.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, nullptr);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    // Copies made by dup2 do not inherit close-on-exec, so these three survive exec. A failed open
    // of /dev/null also ends here, as dup2 rejects -1.
    if (::dup2(socket, 0) < 0 || ::dup2(socket, 1) < 0 || ::dup2(devNull, 2) < 0) ::_exit(127);
    ::close_range(3, ~0u, 0);
    ::execve(argv[0], argv, envp);
    ::_exit(127);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                           const ChildLimits& limits)
    : deadline_(Clock::now() + limits.Time) {
    // execve does not search PATH, and the child's change to "/" would give a relative path
    // another meaning.
    if (args.empty() || args[0].empty() || args[0][0] != '/') throw std::runtime_error("no helper program");
    // Built before the fork, because allocating memory in the child is not async-signal-safe. The
    // copies supply the writable char pointers execve takes.
    std::vector<std::string> argTexts = args, envTexts = environment;
    const std::vector<char*> argv = Pointers(argTexts), envp = Pointers(envTexts);
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        throw std::runtime_error(std::string("socketpair: ") + std::strerror(errno));
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_ = ::fork();
    if (pid_ == 0) BecomeChild(pair[1], devNull, limits, argv.data(), envp.data());
    // Saved before the closes can overwrite errno. The parent must also give up its copy of the
    // child's end, or Receive would see no end of stream when the child exits.
    const int forkError = errno;
    ::close(pair[1]);
    if (devNull >= 0) ::close(devNull);
    fd_ = pair[0];
    // The destructor does not run for a constructor that throws, so the socket is closed by hand.
    if (pid_ < 0) {
        ::close(fd_);
        throw std::runtime_error(std::string("fork: ") + std::strerror(forkError));
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
    KillAndReap();
    if (fd_ >= 0) ::close(fd_);
}

void ChildProcess::KillAndReap() {
    // After reaping, the system may give the same pid to another process, which the kill would
    // then hit.
    if (pid_ <= 0 || reaped_) return;
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}

bool ChildProcess::WaitFor(short events) {
    for (;;) {
        // Computed anew on each pass, so a poll interrupted by a signal does not extend the
        // deadline. Less than a full millisecond left counts as timed out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        if (left <= 0) {
            timedOut_ = true;
            return false;
        }
        pollfd p{fd_, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left));
        // This includes a hang-up or socket error; the caller's next send or recv then reports it.
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

bool ChildProcess::Send(std::span<const uint8_t> data) {
    size_t done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE in the calling
        // process.
        const ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n > 0) done += static_cast<size_t>(n);
        else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!WaitFor(POLLOUT)) return false;
        } else {
            return false;
        }
    }
    return true;
}

bool ChildProcess::Receive(std::span<uint8_t> data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::recv(fd_, data.data() + done, data.size() - done, 0);
        if (n > 0) done += static_cast<size_t>(n);
        else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!WaitFor(POLLIN)) return false;
        } else {
            // Also reached when recv returns 0, the child having closed its end; data may then be
            // partly filled.
            return false;
        }
    }
    return true;
}

std::string ChildProcess::EndReason() {
    if (timedOut_) {
        KillAndReap();
        return "took longer than the time limit";
    }
    // The child closed its end: it has ended or is about to; give it until the deadline.
    while (!reaped_) {
        // waitpid has no timeout, so it is polled without blocking about every 2 ms to keep to the
        // deadline.
        const pid_t r = ::waitpid(pid_, &status_, WNOHANG);
        if (r == pid_) reaped_ = true;
        else if (Clock::now() >= deadline_) {
            KillAndReap();
            return "took longer than the time limit";
        } else {
            ::usleep(2000);
        }
    }
    if (WIFSIGNALED(status_)) {
        const int sig = WTERMSIG(status_);
        if (sig == SIGXCPU) return "took longer than the time limit";
        return std::string("stopped by signal ") + std::to_string(sig) + " (" + ::strsignal(sig) + ")";
    }
    return "ended with status " + std::to_string(WEXITSTATUS(status_));
}

}  // namespace qs
