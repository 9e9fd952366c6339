#include "geom/predicates.h"

int orientation(int n, const _point2d* points) {
  if (n <= 0) return 2;
  const _point2d& last = points[n - 1];
  double s = last.x * points[0].y - last.y * points[0].x;
  for (int m = 1; m < n; ++m) {
    s = s + (points[m - 1].x * points[m].y - points[m - 1].y * points[m].x);
  }
  return s >= 0 ? 2 : 1;
}

int determinant(int i, int j, int k, const _point2d* points) {
  const _point2d& pi = points[i];
  const _point2d& pj = points[j];
  const _point2d& pk = points[k];
  double d = (pj.x - pi.x) * (pk.y - pi.y) - (pj.y - pi.y) * (pk.x - pi.x);
  return d >= 0 ? 2 : 1;
}

namespace {

// The overlap of the ranges [a1,a2] and [b1,b2] in either order of ends:
// false only when they are disjoint (touching ranges overlap).
bool extents_overlap(double a1, double a2, double b1, double b2) {
  double amin = a1 < a2 ? a1 : a2;
  double amax = a1 < a2 ? a2 : a1;
  double bmin = b1 < b2 ? b1 : b2;
  double bmax = b1 < b2 ? b2 : b1;
  double lo = amin > bmin ? amin : bmin;
  double hi = amax < bmax ? amax : bmax;
  return !(lo > hi);
}

}  // namespace

int lines_intersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                    double y4) {
  if (!extents_overlap(x1, x2, x3, x4)) return 0;
  if (!extents_overlap(y1, y2, y3, y4)) return 0;

  // A is the non-vertical segment; a vertical S1 hands the role to S2.
  double ax1 = x1, ay1 = y1, ax2 = x2, ay2 = y2;
  double bx1 = x3, by1 = y3, bx2 = x4, by2 = y4;
  double dx1 = x2 - x1;
  double dx2 = x4 - x3;
  if (dx1 == 0) {
    if (dx2 == 0) return 0;
    ax1 = x3, ay1 = y3, ax2 = x4, ay2 = y4;
    bx1 = x1, by1 = y1, bx2 = x2, by2 = y2;
  }
  double dxa = ax2 - ax1;
  double dxb = bx2 - bx1;
  double ma = (ay2 - ay1) / dxa;
  double ca = (ax2 * ay1 - ax1 * ay2) / dxa;

  if (dxb == 0) return vertical_contact(bx1 * ma + ca, by1, by2);

  double mb = (by2 - by1) / dxb;
  if (mb == ma) return 0;
  double cb = (bx2 * by1 - bx1 * by2) / dxb;
  double xc = (ca - cb) / (mb - ma);

  // A's parameter decides before B's is computed.
  const int on_a = contact_along((xc - ax1) / dxa);
  if (on_a != 1) return on_a;
  return contact_along((xc - bx1) / dxb);
}

int pnpoly(int n, const _point2d* const* corners, double x, double y) {
  if (n <= 0) return 0;
  int r = 0;
  for (int i = 0, j = n - 1; i < n; j = i++) {
    const _point2d& pi = *corners[i];
    const _point2d& pj = *corners[j];
    // A point on a corner is outside, whatever was counted before.
    if (x == pi.x && y == pi.y) return 0;
    if ((pi.y <= y && y < pj.y) || (pj.y <= y && y < pi.y)) {
      double xs = (y - pi.y) * (pj.x - pi.x) / (pj.y - pi.y) + pi.x;
      if (x < xs) r = 1 - r;
    }
  }
  return r;
}

void d_swap(double& a, double& b) {
  double t = a;
  a = b;
  b = t;
}

void d_sort(double& a, double& b) {
  if (a > b) d_swap(a, b);
}
