// The box in front of the vertex containment test, formed in one place so
// that both passes test exactly the same vertices.
#pragma once

#include "shell/k5_interface.h"

namespace containment_detail {

// The one single-precision step of the pass: a bound is rounded to the
// nearest float (beyond the float range it becomes an infinity) and widened
// back to double.
inline double through_single(double v) { return static_cast<double>(static_cast<float>(v)); }

inline double least(double a, double b, double c) {
  double m = a;
  if (b < m) m = b;
  if (c < m) m = c;
  return m;
}

inline double greatest(double a, double b, double c) {
  double m = a;
  if (b > m) m = b;
  if (c > m) m = c;
  return m;
}

}  // namespace containment_detail

// x bounds and the upper y bound through single precision; the lower bound
// is the base edge's lower end, unrounded.
struct ContainmentBox {
  double xmin;
  double xmax;
  double ymin;
  double ymax;
};

// The box of the candidate triangle: the base edge's lower end p0, its upper
// end p1, the candidate vertex w.
inline ContainmentBox containment_box(const _point2d& p0, const _point2d& p1, const _point2d& w) {
  using namespace containment_detail;
  return {through_single(least(p0.x, p1.x, w.x)), through_single(greatest(p0.x, p1.x, w.x)), p0.y,
          through_single(greatest(p0.y, p1.y, w.y))};
}
