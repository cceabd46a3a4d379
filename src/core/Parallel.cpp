#include "core/Parallel.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace qs {
namespace {

// More threads than this only queue on the cores of a machine they share.
constexpr int kMaxThreads = 8;

}  // namespace

int SplitThreadCount(int rows, int64_t pixels) {
    // (Asked once: glibc reads /sys for it at every call.)
    static const int cores = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxThreads);
    const int64_t worth = std::max<int64_t>(1, pixels / kMinPixelsPerThread);
    return static_cast<int>(std::max<int64_t>(1, std::min<int64_t>({cores, worth, rows})));
}

void SplitRows(int rows, int64_t pixels, const std::function<void(int begin, int end)>& work) {
    if (rows <= 0) return;
    const int count = SplitThreadCount(rows, pixels);
    std::exception_ptr failure;
    std::mutex failureLock;
    auto guarded = [&](int begin, int end) {
        try {
            work(begin, end);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureLock);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(count));
    int begin = 0;
    for (int i = 0; i < count - 1; ++i) {
        const int end = static_cast<int>(static_cast<int64_t>(rows) * (i + 1) / count);
        try {
            threads.emplace_back(guarded, begin, end);
        } catch (const std::system_error&) {
            guarded(begin, end);  // no thread to be had: this range on the calling thread
        }
        begin = end;
    }
    guarded(begin, rows);
    for (std::thread& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace qs
