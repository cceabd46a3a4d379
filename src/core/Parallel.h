#pragma once
#include <cstdint>
#include <functional>

namespace qs {

// Below this many pixels per thread a job stays on the calling thread: starting a thread costs
// more than the work it would take over.
inline constexpr int64_t kMinPixelsPerThread = int64_t{256} * 1024;

// Runs work(begin, end) over contiguous, disjoint ranges covering [0, rows), on up to one thread per
// core (the calling thread takes the last range), and returns when all are done. `pixels` is the
// job's size, which decides how many threads it is worth. The first exception a range throws is
// rethrown here after every thread has finished. Ranges must not touch each other's data.
void SplitRows(int rows, int64_t pixels, const std::function<void(int begin, int end)>& work);

// How many threads SplitRows would use for a job of this many pixels (at least 1).
int SplitThreadCount(int rows, int64_t pixels);

}  // namespace qs
