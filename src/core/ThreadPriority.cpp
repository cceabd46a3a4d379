#include "core/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace qs {

void LowerThisThreadPriority() {
    // On Linux the "process" priority of a thread id is that thread's own nice value.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, tid);
    if (errno != 0) return;
    constexpr int kAhead = 10;
    if (current < kAhead) ::setpriority(PRIO_PROCESS, tid, kAhead);
}

}  // namespace qs
