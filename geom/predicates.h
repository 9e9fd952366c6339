// Stateless planar predicates. Plain double precision, evaluated in the
// order written, exact comparisons: a comparison with a NaN is false.
#pragma once

#include "shell/k5_interface.h"

// Winding code of the ring P(0) … P(n−1): 2 when its shoelace sum is zero or
// positive, 1 when negative. A ring without points (n ≤ 0) reads nothing and
// counts as degenerate, 2.
int orientation(int n, const _point2d* points);

// Winding code of the triple P(i), P(j), P(k).
int determinant(int i, int j, int k, const _point2d* points);

// How segment S1 (x1,y1)–(x2,y2) meets S2 (x3,y3)–(x4,y4): 0 no contact
// reported, 1 a crossing inside both, 2 a contact at an end.
int lines_intersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                    double y4);

// lines_intersect's classes, inline for the passes that compute one half of
// it once and the other half in their walks. A parameter along a segment:
// 0 outside, 2 at an end, 1 inside (a NaN too).
inline int contact_along(double t) {
  if (t < 0 || t > 1) return 0;
  if (t == 0 || t == 1) return 2;
  return 1;
}

// Where the other segment's line meets a vertical segment from y1 to y2, at
// height yc: 1 strictly between its ends, 2 when the segment is a point at
// yc, 0 otherwise.
inline int vertical_contact(double yc, double y1, double y2) {
  const double lo = y1 < y2 ? y1 : y2;
  const double hi = y1 < y2 ? y2 : y1;
  if (lo < yc && yc < hi) return 1;
  if (yc == lo && yc == hi) return 2;
  return 0;
}

// Crossing-number test of (x, y) against the polygon of n corners: 1 inside, 0 outside.
int pnpoly(int n, const _point2d* const* corners, double x, double y);

void d_swap(double& a, double& b);
void d_sort(double& a, double& b);
