#pragma once
// What the benchmarks share: medians and CPU clocks (CPU time leaves out the waiting on a machine
// that others share).
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace qs::bench {

// The middle figure; of an even count the upper of the two middle ones. NaN when there is none.
inline double Median(std::vector<double> v) {
    if (v.empty()) return std::numeric_limits<double>::quiet_NaN();
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// CPU time of clock (CLOCK_THREAD_CPUTIME_ID, CLOCK_PROCESS_CPUTIME_ID), in ms.
inline double CpuClockMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

inline double ThreadCpuMs() { return CpuClockMs(CLOCK_THREAD_CPUTIME_ID); }
inline double ProcessCpuMs() { return CpuClockMs(CLOCK_PROCESS_CPUTIME_ID); }

// CPU time (user + system) of every child waited for so far, in ms.
inline double ChildrenCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

}  // namespace qs::bench
