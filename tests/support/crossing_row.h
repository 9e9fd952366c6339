// What the tests of the crossing answers compare with: the literal walk's
// crossing row for one listed edge, and points moved by a few ulps, where
// the row's rounding decides.
#pragma once

#include <algorithm>
#include <cmath>

#include "geom/predicates.h"
#include "mesh/records.h"

namespace polytess::testing {

inline double moved_ulps(double v, int ulps) {
  for (; ulps > 0; --ulps) v = std::nextafter(v, HUGE_VAL);
  for (; ulps < 0; ++ulps) v = std::nextafter(v, -HUGE_VAL);
  return v;
}

// The listed edge from ends[0] up to ends[1], of the indices 0 and 1.
inline edge_t edge_between(const _point2d (&ends)[2]) {
  edge_t e{};
  e.i0 = 0;
  e.i1 = 1;
  e.p0 = &ends[0];
  e.p1 = &ends[1];
  return e;
}

// IsIntersectE's crossing row for the listed edge e and the side from P(i)
// to P(j), as the literal walk asks it.
inline bool crossing_row(const edge_t& e, int i, const _point2d& pi, int j, const _point2d& pj) {
  if (e.i0 == i || e.i0 == j || e.i1 == i || e.i1 == j) return false;
  if (e.p0->y > std::max(pi.y, pj.y) || !(e.p1->y >= std::min(pi.y, pj.y))) return false;
  return lines_intersect(e.p0->x, e.p0->y, e.p1->x, e.p1->y, pi.x, pi.y, pj.x, pj.y) == 1;
}

}  // namespace polytess::testing
