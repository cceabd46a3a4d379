#pragma once
#include <cstdint>

namespace qs {

// The arithmetic every geometry computation of the program follows, so that results match to the
// pixel: Round ties to even, Trunc and Div toward zero, MulDiv rounds halves away from zero.

// Nearest integer, halves to the even one (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
int RoundHalfEven(double value);

// Smallest integer not below value.
int CeilInt(double value);

// Toward zero (-2.7 -> -2).
int TruncInt(double value);

// Integer division toward zero; b must not be 0.
constexpr int Div(int a, int b) { return a / b; }

// a * b / c from the exact 64-bit product, rounded to the nearest with halves away from zero.
// Returns -1 when c is 0 or the result does not fit in 32 bits, as callers of this routine expect.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

}  // namespace qs
