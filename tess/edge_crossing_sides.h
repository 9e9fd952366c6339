// One listed edge asked, side after side, whether it crosses the side
// inside both; shared by the small and the indexed pass, whole in this
// header so that neither pays a call for it in its candidate walk.
#pragma once

#include <algorithm>

#include "geom/predicates.h"
#include "mesh/records.h"

// Does one listed edge cross the side from P(i) to P(j) inside both, as
// the crossing row of IsIntersectE's table sees it (met by the walk, not
// passed over below the side, lines_intersect giving 1)? Then
// IsIntersectE(i, j, k) is true whatever k and the candidate triangle.
// Asked of one edge for side after side: the edge's half of lines_intersect
// (its extents, slope and intercept) is computed once, the side's half by
// the same operations on the same operands, so each answer is the
// function's, bit for bit.
class EdgeCrossingSides {
 public:
  // The edge asked from now on; null for none, which also forgets which
  // end crossed last.
  void Use(const edge_t* e) {
    e_ = e;
    if (e == nullptr) {
      crossed_from_second_ = false;
      return;
    }
    i0_ = e->i0;
    i1_ = e->i1;
    x0_ = e->p0->x;
    y0_ = e->p0->y;
    x1_ = e->p1->x;
    y1_ = e->p1->y;
    xmin_ = x0_ < x1_ ? x0_ : x1_;
    xmax_ = x0_ < x1_ ? x1_ : x0_;
    dx_ = x1_ - x0_;
    if (dx_ == 0) return;
    slope_ = (y1_ - y0_) / dx_;
    intercept_ = (x1_ * y0_ - x0_ * y1_) / dx_;
  }
  const edge_t* edge() const { return e_; }
  [[gnu::always_inline]] bool CrossesInside(int i, const _point2d& pi, int j,
                                            const _point2d& pj) const {
    if (i0_ == i || i0_ == j || i1_ == i || i1_ == j) return false;
    // The walk's height conditions; without a NaN they are also
    // lines_intersect's overlap of the y extents, which is not asked again.
    if (y0_ > std::max(pi.y, pj.y) || !(y1_ >= std::min(pi.y, pj.y))) return false;
    return LinesCrossInsideWhereHeightsMeet(pi, pj);
  }
  // Whether the edge crosses inside both either side of a candidate
  // triangle from the base edge's ends P(a) and P(b) to P(w). Either
  // answer refuses the candidate, so the end whose side crossed last is
  // asked first: along a base edge one of its ends sees the edge cross.
  [[gnu::always_inline]] bool CrossesEitherSide(const _point2d* points, int a, int b, int w) {
    const _point2d& pw = points[w];
    const int first = crossed_from_second_ ? b : a;
    const int second = crossed_from_second_ ? a : b;
    if (CrossesInside(first, points[first], w, pw)) return true;
    if (!CrossesInside(second, points[second], w, pw)) return false;
    crossed_from_second_ = !crossed_from_second_;
    return true;
  }

 private:
  // lines_intersect(x0, y0, x1, y1, pi.x, pi.y, pj.x, pj.y) == 1, for a side
  // whose y extent meets the edge's.
  [[gnu::always_inline]] bool LinesCrossInsideWhereHeightsMeet(const _point2d& pi,
                                                               const _point2d& pj) const {
    const double bmin = pi.x < pj.x ? pi.x : pj.x;
    const double bmax = pi.x < pj.x ? pj.x : pi.x;
    if ((xmin_ > bmin ? xmin_ : bmin) > (xmax_ < bmax ? xmax_ : bmax)) return false;
    const double dx = pj.x - pi.x;
    if (dx_ == 0) return VerticalCrossesInside(pi, pj, dx);
    if (dx == 0) return vertical_contact(pi.x * slope_ + intercept_, pi.y, pj.y) == 1;
    const double m = (pj.y - pi.y) / dx;
    if (m == slope_) return false;
    const double c = (pj.x * pi.y - pi.x * pj.y) / dx;
    const double xc = (intercept_ - c) / (m - slope_);
    return contact_along((xc - x0_) / dx_) == 1 && contact_along((xc - pi.x) / dx) == 1;
  }
  // The same where the edge is vertical and the side takes the first
  // segment's part; seldom asked, so kept out of the walks.
  [[gnu::noinline]] bool VerticalCrossesInside(const _point2d& pi, const _point2d& pj, double dx) const {
    if (dx == 0) return false;
    const double m = (pj.y - pi.y) / dx;
    const double c = (pj.x * pi.y - pi.x * pj.y) / dx;
    return vertical_contact(x0_ * m + c, y0_, y1_) == 1;
  }
  const edge_t* e_ = nullptr;
  int i0_ = -1;
  int i1_ = -1;
  double x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
  double xmin_ = 0, xmax_ = 0;
  double dx_ = 0;  // x1 - x0; the slope and intercept only when it is not 0
  double slope_ = 0;
  double intercept_ = 0;
  bool crossed_from_second_ = false;  // the side from the base edge's second end crossed last
};
