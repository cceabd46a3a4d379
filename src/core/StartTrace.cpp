/*
 * Prints timing lines for start-up stages to standard error, switched on by an environment
 * variable that is read once, on the first TraceStart call. One mutex guards the list of stages
 * seen and the time origin, and stays held while a line is printed.
 */
#include "core/StartTrace.h"

#include <sys/resource.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace qs {

namespace {

int64_t MonotonicNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

struct Tracer {
    // Set only in the constructor, so TraceStart can read it without the lock.
    bool enabled = false;
    int64_t originNs = 0;
    std::mutex mutex;
    std::vector<std::string> seen;

    Tracer() {
        const char* value = std::getenv("QS_TRACE_START");
        if (!value || !*value) return;
        enabled = true;
        char* end = nullptr;
        const long long origin = std::strtoll(value, &end, 10);
        // "1" or any other non-time: count from the first stage.
        originNs = (end && *end == '\0' && origin > 1'000'000) ? origin : 0;
    }
};

Tracer& TheTracer() {
    static Tracer tracer;
    return tracer;
}

}  // namespace

void TraceStart(const char* stage) {
    Tracer& t = TheTracer();
    if (!t.enabled) return;
    // Taken before the lock, so time spent waiting for another thread is not counted.
    const int64_t now = MonotonicNs();
    std::lock_guard lock(t.mutex);
    for (const std::string& s : t.seen)
        if (s == stage) return;
    t.seen.emplace_back(stage);
    if (t.originNs == 0) t.originNs = now;
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::fprintf(stderr, "start: %s: %.2f ms, %ld page faults\n", stage, static_cast<double>(now - t.originNs) / 1e6, u.ru_minflt);
}

}  // namespace qs
