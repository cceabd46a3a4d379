#include "display/RandomSource.h"

namespace qs {

int SeededRandom::Random(int n) {
    ++draws_;
    if (n <= 0) return 0;
    // Rejection sampling keeps the draw exactly uniform.
    const uint64_t range = static_cast<uint64_t>(n);
    const uint64_t limit = UINT64_MAX - UINT64_MAX % range;
    uint64_t v;
    do {
        v = engine_();
    } while (v >= limit);
    return static_cast<int>(v % range);
}

}  // namespace qs
