// The scanline inside test: does the candidate triangle lie inside the
// region bounded by the live edges? It looks along one horizontal line
// through the triangle and counts the live edges crossing it at or left of
// where the triangle begins.
#include <cmath>

#include "tess/ttri.h"

void SortY(double* values, double y, int& count) {
  int p = 0;
  while (p < count && !(values[p] > y)) ++p;
  for (int q = count; q > p; --q) values[q] = values[q - 1];
  values[p] = y;
  ++count;
}

// A side crosses only when one end lies strictly below the scanline and the
// other strictly above, so the divisor is never 0.
bool TTRI::ScanGetX(int i, int j, double y, double& x, bool have) const {
  const _point2d& pi = points[i];
  const _point2d& pj = points[j];
  if (pi.y >= y && pj.y >= y) return have;
  if (pi.y <= y && pj.y <= y) return have;
  const double xs = (pj.x - pi.x) * (y - pi.y) / (pj.y - pi.y) + pi.x;
  if (!have || x > xs) x = xs;
  return true;
}

namespace {

// The scanline halves the larger gap between neighbouring heights, the
// lower one when they are equal.
double scanline_height(double lo, double mid, double hi) {
  if (std::fabs(hi - mid) > std::fabs(mid - lo)) return (hi + mid) * 0.5;
  return (mid + lo) * 0.5;
}

// Threads e into the crossing list ascending by scan_x; a crossing equal to
// one already held is left out, so each x counts once.
void insert_crossing(edge_t*& head, edge_t* e) {
  const double xe = e->scan_x;
  edge_t* before = nullptr;
  for (edge_t* m = head; m != nullptr; before = m, m = m->scan_next) {
    if (m->scan_x > xe) {
      e->scan_next = m;
      if (before != nullptr) {
        before->scan_next = e;
      } else {
        head = e;
      }
      return;
    }
    if (m->scan_x == xe) return;
  }
  if (before != nullptr) {
    before->scan_next = e;
  } else {
    head = e;
  }
}

// Inside when the number of crossings at or left of xt is odd and at least
// one crossing lies at or right of it.
bool odd_crossings_up_to(const edge_t* head, double xt) {
  bool r = false;
  for (const edge_t* m = head; m != nullptr; m = m->scan_next) {
    if (m->scan_x > xt) return r;
    r = !r;
    if (m->scan_x >= xt) return r;
  }
  return false;
}

}  // namespace

bool TTRI::ScanCheck(int i, int j, int k) {
  double heights[3];
  int count = 0;
  SortY(heights, points[i].y, count);
  SortY(heights, points[j].y, count);
  SortY(heights, points[k].y, count);
  const double ys = scanline_height(heights[0], heights[1], heights[2]);

  // Live edges whose lower end lies strictly below the scanline and whose
  // upper end at or above it; the list ascends by the lower end.
  edge_t* crossings = nullptr;
  for (edge_t* e = edge_list; e != nullptr; e = e->next) {
    if (!(e->p1->y >= ys)) continue;
    if (e->refs != 1) continue;
    if (e->p0->y >= ys) break;
    e->scan_next = nullptr;
    e->scan_x = (e->p1->x - e->p0->x) * (ys - e->p0->y) / (e->p1->y - e->p0->y) + e->p0->x;
    insert_crossing(crossings, e);
  }

  double xt = 0;
  bool have = ScanGetX(i, j, ys, xt, false);
  have = ScanGetX(i, k, ys, xt, have);
  have = ScanGetX(j, k, ys, xt, have);
  // No side crosses the scanline strictly: the triangle has no interior on
  // it (all corners at one height, or the scanline rounded onto a corner's
  // height), so it is not taken to lie inside.
  if (!have) return false;
  if (crossings == nullptr) return false;
  return odd_crossings_up_to(crossings, xt);
}
