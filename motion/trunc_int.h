// trunc_int.h — the motion module's one double-to-int truncation, guarded at int's range.
#pragma once
#include <climits>

// Truncation toward zero, as the board's counts are taken from doubles. A value outside
// int's range (a move past 5,368,709 units, a quotient by 0) would be undefined as a plain
// cast: it is held at INT_MAX or INT_MIN instead, and a value that is not a number gives 0.
static inline int trunc_to_int(double d) {
  if (d != d) return 0;
  if (d >= 2147483648.0) return INT_MAX;
  if (d <= -2147483649.0) return INT_MIN;
  return (int)d;
}
