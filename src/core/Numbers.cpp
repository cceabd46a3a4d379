#include "core/Numbers.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace qs {

int RoundHalfEven(double value) {
    // Worked out from floor so that the result does not depend on the FPU rounding mode.
    double floor = std::floor(value);
    double diff = value - floor;
    double result = floor;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(floor, 2.0) != 0.0)) result = floor + 1.0;
    return static_cast<int>(result);
}

int CeilInt(double value) { return static_cast<int>(std::ceil(value)); }

int TruncInt(double value) { return static_cast<int>(value); }

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    int64_t product = static_cast<int64_t>(a) * b;
    int64_t quotient = product / c;
    int64_t remainder = product % c;
    // Round the magnitude: |remainder| * 2 >= |c| means half or more away from zero.
    if (std::llabs(remainder) * 2 >= std::llabs(static_cast<int64_t>(c)))
        quotient += ((product < 0) != (c < 0)) ? -1 : 1;
    if (quotient < std::numeric_limits<int32_t>::min() || quotient > std::numeric_limits<int32_t>::max())
        return -1;
    return static_cast<int32_t>(quotient);
}

}  // namespace qs
