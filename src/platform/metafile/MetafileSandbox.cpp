// The metafile child's confinement: a seccomp allow-list of what the readers (libwmf,
// libemf2svg, Qt SVG, fontconfig, FreeType) need to read and draw one picture. Files open for
// reading only; nothing is created, changed, renamed or removed, no socket is made, no program
// started and no other process touched. Whatever is not on the list fails with EPERM, so a
// library that tries to write a cache carries on without it.
#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/metafile/MetafileModule.h"

namespace qs {
namespace {

// Calls allowed whatever their arguments: they reach only memory, time, the process itself or
// descriptors it already holds (the conversation's socket, /dev/null, files opened for reading).
constexpr int kAllowed[] = {
    // memory
    SCMP_SYS(brk), SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect), SCMP_SYS(madvise),
    SCMP_SYS(mincore), SCMP_SYS(membarrier),
    // descriptors already open, and reading files and folders
    SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(preadv), SCMP_SYS(write), SCMP_SYS(writev),
    SCMP_SYS(lseek), SCMP_SYS(close), SCMP_SYS(fcntl), SCMP_SYS(dup), SCMP_SYS(dup3), SCMP_SYS(fadvise64),
    SCMP_SYS(fstat), SCMP_SYS(stat), SCMP_SYS(lstat), SCMP_SYS(newfstatat), SCMP_SYS(statx), SCMP_SYS(fstatfs),
    SCMP_SYS(statfs), SCMP_SYS(access), SCMP_SYS(faccessat), SCMP_SYS(faccessat2), SCMP_SYS(readlink),
    SCMP_SYS(readlinkat), SCMP_SYS(getdents64), SCMP_SYS(getcwd), SCMP_SYS(poll), SCMP_SYS(ppoll),
    SCMP_SYS(eventfd2), SCMP_SYS(pipe2),
    // time
    SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday), SCMP_SYS(time), SCMP_SYS(nanosleep),
    SCMP_SYS(clock_nanosleep),
    // threads, signals, the process's own state
    SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(get_robust_list), SCMP_SYS(rseq), SCMP_SYS(set_tid_address),
    SCMP_SYS(sched_yield), SCMP_SYS(sched_getaffinity), SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask),
    SCMP_SYS(rt_sigreturn), SCMP_SYS(sigaltstack), SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(getppid),
    SCMP_SYS(getuid), SCMP_SYS(geteuid), SCMP_SYS(getgid), SCMP_SYS(getegid), SCMP_SYS(getresuid),
    SCMP_SYS(getresgid), SCMP_SYS(getgroups), SCMP_SYS(uname), SCMP_SYS(sysinfo), SCMP_SYS(getrandom),
    SCMP_SYS(getrlimit), SCMP_SYS(arch_prctl), SCMP_SYS(exit), SCMP_SYS(exit_group),
};

class Filter {
public:
    Filter() : ctx_(seccomp_init(SCMP_ACT_ERRNO(EPERM))) {}
    ~Filter() {
        if (ctx_) seccomp_release(ctx_);
    }
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    explicit operator bool() const { return ctx_ != nullptr; }

    // A call that does not exist on this architecture is left off: the filter is only stricter.
    template <typename... Conditions>
    void Rule(uint32_t action, int call, Conditions... conditions) {
        seccomp_rule_add(ctx_, action, call, sizeof...(conditions), conditions...);
    }

    int Load() { return seccomp_load(ctx_); }

private:
    scmp_filter_ctx ctx_;
};

// Bits of the open flags that ask for more than reading an existing file.
constexpr scmp_datum_t kWritingFlags = O_ACCMODE | O_CREAT | O_TRUNC;

}  // namespace
}  // namespace qs

extern "C" const char* qs_metafile_confine() {
    using namespace qs;
    static std::string failure;
    Filter filter;
    if (!filter) return "seccomp is not available";
    for (const int call : kAllowed) filter.Rule(SCMP_ACT_ALLOW, call);
    // Opening only for reading (fonts, their configuration, the decoders' own data files).
    filter.Rule(SCMP_ACT_ALLOW, SCMP_SYS(openat), SCMP_A2(SCMP_CMP_MASKED_EQ, kWritingFlags, O_RDONLY));
    filter.Rule(SCMP_ACT_ALLOW, SCMP_SYS(open), SCMP_A1(SCMP_CMP_MASKED_EQ, kWritingFlags, O_RDONLY));
    // Threads, not processes (a CLONE_THREAD clone cannot make namespaces either). clone3 hides
    // its flags in memory the filter cannot read: "not implemented" makes the C library use clone.
    filter.Rule(SCMP_ACT_ALLOW, SCMP_SYS(clone), SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD));
    filter.Rule(SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3));
    // Signals to itself only (abort, a thread's own signal).
    const auto self = static_cast<scmp_datum_t>(::getpid());
    filter.Rule(SCMP_ACT_ALLOW, SCMP_SYS(tgkill), SCMP_A0(SCMP_CMP_EQ, self));
    filter.Rule(SCMP_ACT_ALLOW, SCMP_SYS(kill), SCMP_A0(SCMP_CMP_EQ, self));
    // Reading its limits, never raising them; naming its threads.
    filter.Rule(SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), SCMP_A2(SCMP_CMP_EQ, 0));
    filter.Rule(SCMP_ACT_ALLOW, SCMP_SYS(prctl), SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME));
    filter.Rule(SCMP_ACT_ALLOW, SCMP_SYS(prctl), SCMP_A0(SCMP_CMP_EQ, PR_GET_NAME));
    filter.Rule(SCMP_ACT_ALLOW, SCMP_SYS(prctl), SCMP_A0(SCMP_CMP_EQ, PR_CAPBSET_READ));
    if (const int rc = filter.Load(); rc != 0) {
        failure = std::string("seccomp: ") + std::strerror(-rc);
        return failure.c_str();
    }
    return nullptr;
}
