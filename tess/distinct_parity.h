// Whether a scanline's crossings at or left of the triangle are odd, each
// distinct x counted once, as the literal crossing list holds them.
#pragma once

#include <algorithm>
#include <cstddef>

// The values hold no NaN: the passes take only moderate coordinates, so
// every crossing is finite. Then == is an equivalence (-0 and +0 equal), a
// value equals itself, and a sort by < leaves equal values adjacent.

// Up to this many values, comparing each with the earlier ones costs less
// than sorting them.
inline constexpr size_t kDistinctByPairsUpTo = 16;

// After the sort, the distinct values are the first and each one unequal to
// the one before it. Out of line and cold: few scanlines cross that many
// edges, and inlined it slows the common ones.
[[gnu::noinline, gnu::cold]] inline bool odd_distinct_sorted(double* values, size_t n) {
  std::sort(values, values + n);
  size_t distinct = 1;
  for (size_t q = 1; q < n; ++q) {
    if (!(values[q - 1] == values[q])) ++distinct;
  }
  return distinct % 2 == 1;
}

// The number of distinct values among the first n, odd; may reorder them.
// The search for an earlier equal value stops at values[q] itself at the
// latest.
inline bool odd_distinct(double* values, size_t n) {
  if (n > kDistinctByPairsUpTo) return odd_distinct_sorted(values, n);
  // Most scanlines hold one or two: two are one distinct value when equal.
  if (n < 3) return n == 1 || (n == 2 && values[0] == values[1]);
  size_t distinct = 1;
  for (size_t q = 1; q < n; ++q) {
    size_t p = 0;
    while (!(values[p] == values[q])) ++p;
    if (p == q) ++distinct;
  }
  return distinct % 2 == 1;
}
