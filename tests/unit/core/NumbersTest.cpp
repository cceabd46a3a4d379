/*
 * Checks rounding and division at the places where a wrong rule shows: exact halves, negative
 * values and results near the 32-bit limit. Two tables feed parameterised tests, and a failure
 * prints its inputs. RoundHalfEven sends ties to the even neighbour while MulDiv sends them away
 * from zero, so one cannot stand in for the other: 2.5 becomes 2 in the first, but 5 * 1 / 2
 * becomes 3 in the second.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/Numbers.h"

namespace qs {
namespace {

struct RoundCase {
    double Value;
    int Expected;
};

class RoundHalfEvenTable : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundHalfEvenTable, Value) { EXPECT_EQ(RoundHalfEven(GetParam().Value), GetParam().Expected) << GetParam().Value; }

// Ties come in both signs and beside odd and even numbers; 2.4999999 and 2.5000001 show that only
// an exact half counts as one.
INSTANTIATE_TEST_SUITE_P(Cases, RoundHalfEvenTable,
                         ::testing::Values(RoundCase{2.5, 2}, RoundCase{3.5, 4}, RoundCase{0.5, 0}, RoundCase{1.5, 2},
                                           RoundCase{-0.5, 0}, RoundCase{-1.5, -2}, RoundCase{-2.5, -2},
                                           RoundCase{-3.5, -4}, RoundCase{2.4999999, 2}, RoundCase{2.5000001, 3},
                                           RoundCase{-2.5000001, -3}, RoundCase{7.0, 7}, RoundCase{-7.0, -7},
                                           RoundCase{1e6 + 0.5, 1000000}, RoundCase{0.0, 0}));

TEST(TruncAndCeil, TowardZeroAndUp) {
    EXPECT_EQ(TruncInt(2.7), 2);
    EXPECT_EQ(TruncInt(-2.7), -2);
    EXPECT_EQ(Div(7, 2), 3);
    // The quotient -3.5 is cut to -3; flooring would give -4.
    EXPECT_EQ(Div(-7, 2), -3);
    EXPECT_EQ(Div(7, -2), -3);
    EXPECT_EQ(CeilInt(2.1), 3);
    EXPECT_EQ(CeilInt(-2.1), -2);
    EXPECT_EQ(CeilInt(4.0), 4);
}

struct MulDivCase {
    int32_t A, B, C, Expected;
};

class MulDivTable : public ::testing::TestWithParam<MulDivCase> {};

TEST_P(MulDivTable, Value) {
    const MulDivCase& c = GetParam();
    EXPECT_EQ(MulDiv(c.A, c.B, c.C), c.Expected) << c.A << " * " << c.B << " / " << c.C;
}

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Halves go away from zero whichever operand carries the sign: 2 * 3 / -4 = -1.5 gives -2. The
// error value -1 can also be an ordinary quotient.
INSTANTIATE_TEST_SUITE_P(
    Cases, MulDivTable,
    ::testing::Values(MulDivCase{10, 10, 3, 33}, MulDivCase{5, 1, 2, 3}, MulDivCase{-5, 1, 2, -3},
                      MulDivCase{5, -1, 2, -3}, MulDivCase{5, 1, -2, -3}, MulDivCase{-5, -1, -2, -3},
                      MulDivCase{7, 3, 2, 11}, MulDivCase{-7, 3, 2, -11}, MulDivCase{2, 3, -4, -2},
                      MulDivCase{1, 1, 3, 0}, MulDivCase{2, 1, 3, 1}, MulDivCase{-1, 1, 3, 0},
                      // Band edges of the gradient styles; -10.5 rounds away from zero.
                      MulDivCase{1, 768, 256, 3}, MulDivCase{1, 100, 256, 0}, MulDivCase{2, 100, 256, 1},
                      MulDivCase{3, -7, 2, -11},
                      // The product beyond 32 bits is still exact.
                      MulDivCase{kMax, kMax, kMax, kMax}, MulDivCase{100000, 100000, 1000, 10000000},
                      // Division by zero and overflow give -1.
                      MulDivCase{1, 1, 0, -1}, MulDivCase{kMax, 2, 1, -1}));

}  // namespace
}  // namespace qs
