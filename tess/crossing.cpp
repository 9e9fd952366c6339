// The edge crossing test: is a new side of the candidate triangle blocked by
// a listed edge, live or retired?
#include "geom/predicates.h"
#include "tess/ttri.h"

namespace {

bool is_one_of(int v, int a, int b) { return v == a || v == b; }

// The midpoint of e lies inside the candidate triangle: e runs into it.
bool midpoint_inside(const edge_t* e, const _point2d* const* cand) {
  const double mx = (e->p0->x + e->p1->x) * 0.5;
  const double my = (e->p0->y + e->p1->y) * 0.5;
  return pnpoly(3, cand, mx, my) != 0;
}

enum class Check { ignore, midpoint, crossing };

// What to ask of e against the side (i, j) of the triangle (i, j, k); the
// rows are tried in order.
Check classify(const edge_t* e, int i, int j, int k) {
  if (is_one_of(e->i0, i, j)) {
    if (is_one_of(e->i1, i, j) || e->i1 == k) return Check::ignore;
    return Check::midpoint;
  }
  if (e->i0 == k && is_one_of(e->i1, i, j)) return Check::ignore;
  if (is_one_of(e->i1, i, j)) return Check::midpoint;
  return Check::crossing;
}

}  // namespace

bool TTRI::IsIntersectE(int i, int j, int k) const {
  const _point2d& pi = points[i];
  const _point2d& pj = points[j];
  double ylo = pi.y;
  double yhi = pj.y;
  d_sort(ylo, yhi);
  for (const edge_t* e = edge_list; e != nullptr; e = e->next) {
    // The list ascends by the lower end: no later edge reaches the side.
    if (e->p0->y > yhi) return false;
    switch (classify(e, i, j, k)) {
      case Check::ignore:
        break;
      case Check::midpoint:
        if (midpoint_inside(e, cand)) return true;
        break;
      case Check::crossing: {
        if (!(e->p1->y >= ylo)) break;
        const int contact = lines_intersect(e->p0->x, e->p0->y, e->p1->x, e->p1->y, pi.x, pi.y,
                                            pj.x, pj.y);
        if (contact == 1) return true;
        if (contact == 2 && midpoint_inside(e, cand)) return true;
        break;
      }
    }
  }
  return false;
}
