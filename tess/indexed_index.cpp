// The indices of the indexed pass; see tess/indexed_index.h for what each
// mirrors and tess/indexed_pass.h for the assumptions they rest on.
#include "tess/indexed_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "geom/predicates.h"
#include "tess/ttri.h"

namespace {

constexpr uint64_t kNoPair = ~uint64_t{0};

// A node for a grid's chains: the first on the free list (linked through
// `next`, ~0 ending it), or a new one.
template <class Node>
uint32_t take_node(std::vector<Node>& nodes, uint32_t& free) {
  const uint32_t node = free;
  if (node != ~uint32_t{0}) {
    free = nodes[node].next;
    return node;
  }
  nodes.push_back(Node{});
  return static_cast<uint32_t>(nodes.size() - 1);
}

uint64_t pair_key(int a, int b) {
  return (uint64_t{static_cast<uint32_t>(a)} << 32) | static_cast<uint32_t>(b);
}

size_t table_size_for(size_t expected) {
  size_t size = 64;
  while (size < 4 * expected) size *= 2;
  return size;
}

}  // namespace

void grid_shape(int cells, double width, double height, int& nx, int& ny) {
  nx = 1;
  ny = 1;
  if (width > 0 && height > 0) {
    // A subnormal height makes the ratio infinite: bound it before the cast.
    const double ideal = std::ceil(std::sqrt(cells * (width / height)));
    nx = !(ideal < cells) ? cells : ideal < 1 ? 1 : static_cast<int>(ideal);
    ny = std::clamp((cells + nx - 1) / nx, 1, cells);
  } else if (width > 0) {
    nx = cells;
  } else if (height > 0) {
    ny = cells;
  }
}

bool inside_candidate(const vertex_t* t, const ContainmentBox& box, int i0, int i1, int w,
                      const _point2d* const* cand) {
  const double tx = t->pt->x;
  const double ty = t->pt->y;
  if (!(ty <= box.ymax)) return false;
  if (t->index == i0 || t->index == i1 || t->index == w) return false;
  if (!(ty >= box.ymin)) return false;
  if (!(box.xmin < tx && tx < box.xmax)) return false;
  return pnpoly(3, cand, tx, ty) != 0;
}

namespace {

// The triangle's edge from p to q at height y, by the same formula as
// pnpoly; y lies within the edge's y range.
double edge_x_at(const _point2d& p, const _point2d& q, double y) {
  return (y - p.y) * (q.x - p.x) / (q.y - p.y) + p.x;
}

}  // namespace

bool candidate_x_range(const _point2d* const* cand, double ya, double yb, double& xlo,
                       double& xhi) {
  // pnpoly compares x with crossings of the form above. With every
  // coordinate 0 or of magnitude 2^-400 to 2^100 nothing underflows, and a
  // crossing is off the exact one by at most 14u*S (u = 2^-53, S the
  // largest |x| of the corners): the quotient's three rounded steps are off
  // by 5u of a term no larger than 2S, the sum by u of 3S. A point farther
  // than that beyond the exact extent at its height gets the exact answer,
  // outside. The crossings below carry the same error again; 64u*S covers
  // both and the rounding of the widening.
  double s = 0;
  for (int k = 0; k < 3; ++k) s = std::max(s, std::fabs(cand[k]->x));
  const double margin = 0x1p-47 * s;
  bool met = false;
  for (int k = 0; k < 3; ++k) {
    const _point2d& p = *cand[k];
    const _point2d& q = *cand[(k + 1) % 3];
    const double lo = std::min(p.y, q.y);
    const double hi = std::max(p.y, q.y);
    if (hi < ya || lo > yb) continue;
    double x1 = p.x;
    double x2 = q.x;
    if (lo < hi) {
      x1 = edge_x_at(p, q, std::max(lo, ya));
      x2 = edge_x_at(p, q, std::min(hi, yb));
    }
    if (!met) {
      xlo = std::min(x1, x2);
      xhi = std::max(x1, x2);
      met = true;
    } else {
      xlo = std::min({xlo, x1, x2});
      xhi = std::max({xhi, x1, x2});
    }
  }
  xlo -= margin;
  xhi += margin;
  return met;
}

void GridAxis::Span(double lo, double hi, int cells) {
  origin_ = lo;
  cells_ = cells < 1 ? 1 : cells;
  const double width = hi - lo;
  scale_ = width > 0 ? cells_ / width : 0;
  if (!std::isfinite(scale_)) scale_ = 0;
}

double GridAxis::Low(int c) const {
  if (c <= 0 || scale_ == 0) return -HUGE_VAL;
  const double v = origin_ + c / scale_;
  return v - 0x1p-40 * (std::fabs(origin_) + cells_ / scale_);
}

double GridAxis::High(int c) const {
  if (c >= cells_ - 1 || scale_ == 0) return HUGE_VAL;
  const double v = origin_ + (c + 1) / scale_;
  return v + 0x1p-40 * (std::fabs(origin_) + cells_ / scale_);
}

void VertexGrid::Build(vertex_t* head, int count, int max_index, double xlo, double xhi,
                       double ylo, double yhi) {
  // About four cells a vertex, the cells as square as the extent allows:
  // a polygon's vertices lie on its outline, so most cells are empty and
  // those the outline crosses hold several; the finer cells cut the
  // vertices a lookup passes over by more than the cells it adds.
  const int cells = count <= INT32_MAX / kCellsPerVertex ? count * kCellsPerVertex : INT32_MAX;
  int nx = 1;
  int ny = 1;
  grid_shape(cells, xhi - xlo, yhi - ylo, nx, ny);
  xs_.Span(xlo, xhi, nx);
  ys_.Span(ylo, yhi, ny);
  held_.assign(static_cast<size_t>(max_index) + 1, nullptr);
  mark_.assign(static_cast<size_t>(max_index) + 1, 0);
  epoch_ = 0;
  marked_ = false;
  Fill(head, count);
}

void VertexGrid::Remark(vertex_t* head) {
  marked_ = true;
  ++epoch_;
  int count = 0;
  bool held = true;
  for (const vertex_t* v = head; v != nullptr; v = v->next) {
    held = Mark(v) && held;
    ++count;
  }
  // A record back in the list may lie before the first one seen listed.
  first_listed_ = 0;
  if (held) return;
  // A record listed anew, or back in the list: its index was an edge's end
  // when the pass began, so it is within the tables.
  Fill(head, count);
  for (const vertex_t* v = head; v != nullptr; v = v->next) Mark(v);
}

bool VertexGrid::Mark(const vertex_t* v) {
  const size_t i = static_cast<size_t>(v->index);
  if (i >= held_.size()) return false;
  if (held_[i] == v) {
    mark_[i] = epoch_;
    return true;
  }
  const size_t k = ExtraAt(v);
  if (k == kNoExtra) return false;
  extras_[k].mark = epoch_;
  return true;
}

void VertexGrid::AddExtra(const vertex_t* v, uint32_t mark) {
  const size_t mask = extras_.size() - 1;
  size_t k = ExtraHash(v) & mask;
  while (extras_[k].v != nullptr) k = (k + 1) & mask;
  extras_[k] = {v, mark};
  ++extra_count_;
}

void VertexGrid::RoomForExtras(size_t more) {
  size_t size = extras_.size() < 16 ? 16 : extras_.size();
  while (2 * (extra_count_ + more) > size) size *= 2;
  if (size == extras_.size()) return;
  std::vector<Extra> old(size, Extra{nullptr, 0});
  old.swap(extras_);
  extra_count_ = 0;
  for (const Extra& e : old) {
    if (e.v != nullptr) AddExtra(e.v, e.mark);
  }
}

// Counting sort of the listed vertices into their cells.
void VertexGrid::Fill(vertex_t* head, int count) {
  const size_t nx = static_cast<size_t>(xs_.cells());
  const size_t cells = nx * static_cast<size_t>(ys_.cells());
  first_.assign(cells + 1, 0);
  // A record cut out of the list can come back into it (a head moved to a
  // stale link), so the grid must not remember records it no longer holds.
  held_.assign(held_.size(), nullptr);
  extras_.assign(extras_.size(), Extra{nullptr, 0});
  extra_count_ = 0;
  added_first_.clear();
  added_in_row_.assign(static_cast<size_t>(ys_.cells()), 0);
  added_.clear();
  first_listed_ = 0;
  for (const vertex_t* v = head; v != nullptr; v = v->next) {
    ++first_[static_cast<size_t>(ys_.Cell(v->pt->y)) * nx + xs_.Cell(v->pt->x) + 1];
  }
  for (size_t c = 0; c < cells; ++c) first_[c + 1] += first_[c];
  fill_.assign(first_.begin(), first_.end() - 1);
  entries_.resize(static_cast<size_t>(count));
  order_.clear();
  for (vertex_t* v = head; v != nullptr; v = v->next) {
    const size_t c = static_cast<size_t>(ys_.Cell(v->pt->y)) * nx + xs_.Cell(v->pt->x);
    entries_[fill_[c]++] = {v->pt->x, v->pt->y, v};
    vertex_t*& held = held_[static_cast<size_t>(v->index)];
    if (held == nullptr) {
      held = v;
    } else {
      RoomForExtras(1);
      AddExtra(v, 0);
    }
    order_.push_back({v->pt->y, v});
  }
}

void VertexGrid::Unlinked(const vertex_t* v) {
  const size_t i = static_cast<size_t>(v->index);
  if (i >= mark_.size()) return;
  if (held_[i] == v) {
    mark_[i] = 0;
    return;
  }
  const size_t k = ExtraAt(v);
  if (k != kNoExtra) extras_[k].mark = 0;
}

// Unlinking v sets its predecessor's link past it, or the head when it has
// none. That cuts out exactly v when the predecessor is in the list and
// links to v, or v is the head; it changes no walk when the predecessor is
// out of the list. Otherwise (a stale back link) the walk goes from the
// predecessor, or the head, straight to v's successor.
bool VertexGrid::Unlinking(const vertex_t* v, const vertex_t* head) {
  const vertex_t* before = v->prev;
  if (before == nullptr) {
    if (head != v) return Relinked(nullptr, v->next);
    Unlinked(v);
    return true;
  }
  if (!InList(before)) return true;
  if (before->next != v) return Relinked(before, v->next);
  Unlinked(v);
  return true;
}

bool VertexGrid::Listing(vertex_t* v) {
  if (!marked_ || added_first_.empty()) return false;
  const size_t i = static_cast<size_t>(v->index);
  if (i >= held_.size()) return false;
  if (held_[i] == nullptr) {
    held_[i] = v;
    mark_[i] = epoch_;
  } else {
    AddExtra(v, epoch_);
  }
  const double x = v->pt->x;
  const double y = v->pt->y;
  const size_t row = static_cast<size_t>(ys_.Cell(y));
  const size_t c = row * static_cast<size_t>(xs_.cells()) + static_cast<size_t>(xs_.Cell(x));
  ++added_in_row_[row];
  added_.push_back({{x, y, v}, added_first_[c]});
  added_first_[c] = static_cast<uint32_t>(added_.size() - 1);
  // NewP links v after the last vertex of the list no higher than it and
  // before the first one above it: every record in the list at or below y
  // lies before the place of the first held record above y, every other
  // one from it on.
  const auto at = std::upper_bound(order_.begin(), order_.end(), y,
                                   [](double bound, const Ordered& o) { return bound < o.y; });
  const size_t place = static_cast<size_t>(at - order_.begin());
  order_.insert(at, {y, v});
  first_listed_ = std::min(first_listed_, place);
  return true;
}

size_t VertexGrid::PlaceOf(const vertex_t* v) const {
  const double y = v->pt->y;
  auto at = std::lower_bound(order_.begin(), order_.end(), y,
                             [](const Ordered& o, double bound) { return o.y < bound; });
  for (; at != order_.end() && at->y == y; ++at) {
    if (at->v == v) return static_cast<size_t>(at - order_.begin());
  }
  return order_.size();
}

bool VertexGrid::Relinked(const vertex_t* from, const vertex_t* to) {
  if (!marked_) return false;
  // The records the walk meets from `to` on until one in the list (or the
  // end): they come back, in that order.
  comeback_.clear();
  const vertex_t* rejoin = to;
  while (rejoin != nullptr && !InList(rejoin)) {
    if (comeback_.size() == kComebackLooks) return false;
    comeback_.push_back(rejoin);
    rejoin = rejoin->next;
  }
  const size_t end = rejoin == nullptr ? order_.size() : PlaceOf(rejoin);
  size_t begin = first_listed_;
  size_t after = 0;  // the least place a record coming back may have
  if (from != nullptr) {
    const size_t place = PlaceOf(from);
    if (place >= end) return false;
    begin = place + 1;
    after = begin;
  }
  if (rejoin != nullptr && end == order_.size()) return false;
  // The list stays in the order of order_ only when the records coming
  // back lie, in their order, between `from` and the rejoining record.
  for (const vertex_t* back : comeback_) {
    const size_t place = PlaceOf(back);
    if (place < after || place >= end) return false;
    after = place + 1;
  }
  for (size_t k = begin; k < end; ++k) {
    if (InList(order_[k].v)) Unlinked(order_[k].v);
  }
  for (const vertex_t* back : comeback_) Mark(back);
  if (from == nullptr) first_listed_ = comeback_.empty() ? end : PlaceOf(comeback_.front());
  return true;
}

void VertexGrid::MakeRoomForListings() {
  if (added_first_.empty()) added_first_.assign(first_.size() - 1, kNoAdded);
  const auto room = [](auto& v, size_t more) {
    if (v.capacity() - v.size() < more) v.reserve(std::max(2 * v.capacity(), v.size() + more));
  };
  room(added_, kListingsPerStep);
  room(order_, kListingsPerStep);
  RoomForExtras(kListingsPerStep);
  room(comeback_, kComebackLooks);
}

vertex_t* VertexGrid::InListBelow(double y) const {
  // The list is sorted by y, and so is order_; each answer is checked anyway.
  auto at = std::lower_bound(order_.begin(), order_.end(), y,
                             [](const Ordered& o, double bound) { return o.y < bound; });
  for (int looks = 0; looks < kBelowLooks && at != order_.begin(); ++looks) {
    --at;
    if (at->y < y && InList(at->v)) return at->v;
  }
  return nullptr;
}

vertex_t* VertexGrid::FirstInListAbove(double y) const {
  // order_ holds every record in the list, in list order.
  auto at = std::upper_bound(order_.begin(), order_.end(), y,
                             [](double bound, const Ordered& o) { return bound < o.y; });
  for (; at != order_.end(); ++at) {
    if (InList(at->v)) return at->v;
  }
  return nullptr;
}

vertex_t* VertexGrid::LastInListUpTo(const GridAxis& rows, int row) const {
  // A row is a range of heights, and order_ is sorted by height.
  auto at = std::partition_point(order_.begin(), order_.end(),
                                 [&](const Ordered& o) { return rows.Cell(o.y) <= row; });
  do {
    --at;
  } while (!InList(at->v));
  return at->v;
}

const vertex_t* VertexGrid::FindInside(const ContainmentBox& box, int i0, int i1, int w,
                                       const _point2d* const* cand, PassCounters& counters) const {
  const int cy0 = ys_.Cell(box.ymin);
  const int cy1 = ys_.Cell(box.ymax);
  const size_t nx = static_cast<size_t>(xs_.cells());
  const bool any_added = !added_.empty();
  for (int cy = cy0; cy <= cy1; ++cy) {
    // Only the cells of the row that the triangle can reach: a long thin
    // triangle meets few of the cells its box covers.
    double xlo = 0;
    double xhi = 0;
    if (!candidate_x_range(cand, ys_.Low(cy), ys_.High(cy), xlo, xhi)) continue;
    xlo = std::max(xlo, box.xmin);
    xhi = std::min(xhi, box.xmax);
    if (!(xlo <= xhi)) continue;
    const size_t row = static_cast<size_t>(cy) * nx;
    const uint32_t end = first_[row + static_cast<size_t>(xs_.Cell(xhi)) + 1];
    for (uint32_t k = first_[row + static_cast<size_t>(xs_.Cell(xlo))]; k < end; ++k) {
      const Entry& t = entries_[k];
      ++counters.containment_vertices;
      // The box first, on the copies: most entries of the cells fail it, so
      // one branch for all six comparisons (no coordinate is a NaN).
      const bool near = (t.y <= box.ymax) & (t.y >= box.ymin) & (box.xmin < t.x) &
                        (t.x < box.xmax) & (xlo <= t.x) & (t.x <= xhi);
      if (near && Listed(t.v) && inside_candidate(t.v, box, i0, i1, w, cand)) return t.v;
    }
    if (!any_added || added_in_row_[static_cast<size_t>(cy)] == 0) continue;
    if (const vertex_t* v = FindInsideAdded(row + static_cast<size_t>(xs_.Cell(xlo)),
                                            row + static_cast<size_t>(xs_.Cell(xhi)), xlo, xhi,
                                            box, i0, i1, w, cand, counters)) {
      return v;
    }
  }
  return nullptr;
}

// The same conditions on the records added to the cells since the fill.
const vertex_t* VertexGrid::FindInsideAdded(size_t first, size_t last, double xlo, double xhi,
                                            const ContainmentBox& box, int i0, int i1, int w,
                                            const _point2d* const* cand,
                                            PassCounters& counters) const {
  for (size_t c = first; c <= last; ++c) {
    for (uint32_t k = added_first_[c]; k != kNoAdded; k = added_[k].next) {
      const Entry& t = added_[k].at;
      ++counters.containment_vertices;
      const bool near = (t.y <= box.ymax) & (t.y >= box.ymin) & (box.xmin < t.x) &
                        (t.x < box.xmax) & (xlo <= t.x) & (t.x <= xhi);
      if (near && Listed(t.v) && inside_candidate(t.v, box, i0, i1, w, cand)) return t.v;
    }
  }
  return nullptr;
}

void InsideWitnesses::Clear(int max_index) {
  for (const vertex_t*& v : recent_) v = nullptr;
  next_ = 0;
  by_candidate_.assign(static_cast<size_t>(max_index) + 1, nullptr);
}

void InsideWitnesses::Remember(int w, const vertex_t* inside) {
  recent_[next_] = inside;
  next_ = (next_ + 1) % kRecent;
  by_candidate_[static_cast<size_t>(w)] = inside;
}

bool InsideWitnesses::AnyInside(const VertexGrid& grid, const ContainmentBox& box, int i0, int i1,
                                int w, const _point2d* const* cand) const {
  auto inside = [&](const vertex_t* v) {
    return v != nullptr && grid.Listed(v) && inside_candidate(v, box, i0, i1, w, cand);
  };
  const vertex_t* mine = by_candidate_[static_cast<size_t>(w)];
  if (inside(mine)) return true;
  for (int k = 1; k <= kRecent; ++k) {
    const vertex_t* v = recent_[(next_ - k + kRecent) % kRecent];
    if (v != mine && inside(v)) return true;
  }
  return false;
}

namespace {

bool is_one_of(int v, int a, int b) { return v == a || v == b; }

// pnpoly flips only for a side whose heights, from the lower end included
// to the upper end excluded, hold the point's: a midpoint below the lowest
// corner, at or above the highest, or a NaN, is outside without its sums.
bool midpoint_inside(const edge_t* e, const CandidateSide& s, const _point2d* const* cand) {
  const double my = (e->p0->y + e->p1->y) * 0.5;
  if (!(my >= s.corners_ylo && my < s.corners_yhi)) return false;
  const double mx = (e->p0->x + e->p1->x) * 0.5;
  return pnpoly(3, cand, mx, my) != 0;
}

}  // namespace

CandidateSide candidate_side(const TTRI& t, int i, int j, int k) {
  CandidateSide s{i, j, k, &t.points[i], &t.points[j], t.points[i].y, t.points[j].y, 0, 0, 0, 0};
  // d_sort's order, inline: asked twice for every candidate.
  if (s.ylo > s.yhi) std::swap(s.ylo, s.yhi);
  s.xlo = std::min(s.pi->x, s.pj->x);
  s.xhi = std::max(s.pi->x, s.pj->x);
  const double yk = t.points[k].y;
  s.corners_ylo = yk < s.ylo ? yk : s.ylo;
  s.corners_yhi = yk > s.yhi ? yk : s.yhi;
  return s;
}

bool edge_blocks(const edge_t* e, const CandidateSide& s, const _point2d* const* cand) {
  // Wholly below the side: not crossing it, and not sharing an end with it
  // either, since such an end lies at ylo or higher.
  if (e->p1->y < s.ylo) return false;
  // The rows of the literal table, in its order.
  if (is_one_of(e->i0, s.i, s.j)) {
    if (is_one_of(e->i1, s.i, s.j) || e->i1 == s.k) return false;
    return midpoint_inside(e, s, cand);
  }
  if (e->i0 == s.k && is_one_of(e->i1, s.i, s.j)) return false;
  if (is_one_of(e->i1, s.i, s.j)) return midpoint_inside(e, s, cand);
  if (std::max(e->p0->x, e->p1->x) < s.xlo || s.xhi < std::min(e->p0->x, e->p1->x)) return false;
  const int contact = lines_intersect(e->p0->x, e->p0->y, e->p1->x, e->p1->y, s.pi->x, s.pi->y,
                                      s.pj->x, s.pj->y);
  if (contact == 1) return true;
  return contact == 2 && midpoint_inside(e, s, cand);
}

bool blocks_side(const edge_t* e, const CandidateSide& s, const _point2d* const* cand, void*) {
  return edge_blocks(e, s, cand);
}

void ListedEdgeGrid::Build(const edge_t* head, int count, double xlo, double xhi, double ylo,
                           double yhi, bool always) {
  always_ = always;
  // Cells about as wide as an edge is long, on average over the longer way.
  double length_sum = 0;
  for (const edge_t* e = head; e != nullptr; e = e->next)
    length_sum += std::max(std::fabs(e->p1->x - e->p0->x), e->p1->y - e->p0->y);
  const int n = std::max(count, 1);
  const double side = length_sum / n;
  auto cells_over = [side, n](double width) {
    if (!(width > 0)) return 1;
    const double wanted = side > 0 ? std::ceil(width / side) : n;
    return static_cast<int>(std::clamp(wanted, 1.0, double{1 << (kMaxLevels - 1)}));
  };
  const int nx = cells_over(xhi - xlo);
  const int ny = cells_over(yhi - ylo);
  xs_.Span(xlo, xhi, nx);
  ys_.Span(ylo, yhi, ny);
  rows_.Span(ylo, yhi, n);
  levels_ = 1;
  while (levels_ < kMaxLevels && ((nx - 1) >> (levels_ - 1) > 0 || (ny - 1) >> (levels_ - 1) > 0))
    ++levels_;
  for (int& h : held_) h = 0;
  cells_.assign(table_size_for(static_cast<size_t>(n)), Cell{kNoCell, kNone});
  cells_used_ = 0;
  starts_.assign(static_cast<size_t>(n) + 1, 0);
  nodes_.clear();
  free_ = kNone;
  for (const edge_t* e = head; e != nullptr; e = e->next) Add(e);
}

ListedEdgeGrid::Place ListedEdgeGrid::PlaceOf(double xlo, double xhi, double ylo,
                                              double yhi) const {
  Place p{0, xs_.Cell(xlo), xs_.Cell(xhi), ys_.Cell(ylo), ys_.Cell(yhi)};
  // Halving a cell number keeps it monotone in the coordinate.
  while (p.level + 1 < levels_ && (p.cx1 - p.cx0 > 1 || p.cy1 - p.cy0 > 1)) {
    ++p.level;
    p.cx0 >>= 1;
    p.cx1 >>= 1;
    p.cy0 >>= 1;
    p.cy1 >>= 1;
  }
  return p;
}

const uint32_t* ListedEdgeGrid::Chain(uint64_t key) const {
  const size_t mask = cells_.size() - 1;
  for (size_t slot = TriangleSets::Mix(key) & mask; cells_[slot].key != kNoCell;
       slot = (slot + 1) & mask) {
    if (cells_[slot].key == key) return &cells_[slot].head;
  }
  return nullptr;
}

uint32_t& ListedEdgeGrid::ChainMade(uint64_t key) {
  if (2 * (cells_used_ + 1) > cells_.size()) GrowCells();
  const size_t mask = cells_.size() - 1;
  size_t slot = TriangleSets::Mix(key) & mask;
  while (cells_[slot].key != kNoCell && cells_[slot].key != key) slot = (slot + 1) & mask;
  if (cells_[slot].key == kNoCell) {
    cells_[slot] = Cell{key, kNone};
    ++cells_used_;
  }
  return cells_[slot].head;
}

// In place, the cells waiting in `moving_`, so that both keep their capacity.
void ListedEdgeGrid::GrowCells() {
  moving_.assign(cells_.begin(), cells_.end());
  cells_.assign(cells_.size() * 2, Cell{kNoCell, kNone});
  const size_t mask = cells_.size() - 1;
  cells_used_ = 0;
  for (const Cell& c : moving_) {
    if (c.key == kNoCell || c.head == kNone) continue;  // cells left empty are dropped
    size_t slot = TriangleSets::Mix(c.key) & mask;
    while (cells_[slot].key != kNoCell) slot = (slot + 1) & mask;
    cells_[slot] = c;
    ++cells_used_;
  }
}

void ListedEdgeGrid::Add(const edge_t* e) {
  const double xlo = std::min(e->p0->x, e->p1->x);
  const double xhi = std::max(e->p0->x, e->p1->x);
  const Place p = PlaceOf(xlo, xhi, e->p0->y, e->p1->y);
  for (int cy = p.cy0; cy <= p.cy1; ++cy) {
    for (int cx = p.cx0; cx <= p.cx1; ++cx) {
      const uint32_t node = take_node(nodes_, free_);
      uint32_t& first = ChainMade(Key(p.level, cx, cy));
      nodes_[node] = Node{xlo, xhi, e->p0->y, e->p1->y, e, first, p.cx0, p.cy0};
      first = node;
    }
  }
  ++held_[p.level];
  CountStart(e->p0->y, 1);
}

void ListedEdgeGrid::Remove(const edge_t* e) {
  const Place p = PlaceOf(std::min(e->p0->x, e->p1->x), std::max(e->p0->x, e->p1->x), e->p0->y,
                          e->p1->y);
  for (int cy = p.cy0; cy <= p.cy1; ++cy) {
    for (int cx = p.cx0; cx <= p.cx1; ++cx) {
      // Chain is const; the table's slots are this object's own.
      uint32_t* link = const_cast<uint32_t*>(Chain(Key(p.level, cx, cy)));
      while (link != nullptr && *link != kNone && nodes_[*link].e != e)
        link = &nodes_[*link].next;
      if (link == nullptr || *link == kNone) return;  // not held: nothing to forget
      const uint32_t node = *link;
      *link = nodes_[node].next;
      nodes_[node].next = free_;
      free_ = node;
    }
  }
  --held_[p.level];
  CountStart(e->p0->y, -1);
}

void ListedEdgeGrid::CountStart(double y, int change) {
  for (size_t k = static_cast<size_t>(rows_.Cell(y)) + 1; k < starts_.size(); k += k & (~k + 1))
    starts_[k] += change;
}

int ListedEdgeGrid::StartingUpTo(double y) const {
  int sum = 0;
  for (size_t k = static_cast<size_t>(rows_.Cell(y)) + 1; k > 0; k -= k & (~k + 1))
    sum += starts_[k];
  return sum;
}

bool ListedEdgeGrid::AnyBlocking(const CandidateSide& s, const _point2d* const* cand,
                                 const edge_t*& blocking) const {
  const int qx0 = xs_.Cell(s.xlo);
  const int qx1 = xs_.Cell(s.xhi);
  const int qy0 = ys_.Cell(s.ylo);
  const int qy1 = ys_.Cell(s.yhi);
  // A cell looked up costs about six edges walked.
  int64_t cells = 0;
  for (int level = 0; level < levels_; ++level) {
    if (held_[level] == 0) continue;
    cells += int64_t{(qx1 >> level) - (qx0 >> level) + 1} * ((qy1 >> level) - (qy0 >> level) + 1);
  }
  // Forced, the grid still leaves a lookup past a fixed number of cells to
  // the walk: one far point makes the fine levels' cells tiny against a long side.
  const int64_t walk = always_ ? kAlwaysCells : int64_t{StartingUpTo(s.yhi)};
  if (6 * cells > walk) return false;
  blocking = nullptr;
  for (int level = 0; level < levels_; ++level) {
    if (held_[level] == 0) continue;
    const int x0 = qx0 >> level;
    const int x1 = qx1 >> level;
    const int y0 = qy0 >> level;
    const int y1 = qy1 >> level;
    for (int cy = y0; cy <= y1; ++cy) {
      for (int cx = x0; cx <= x1; ++cx) {
        const uint32_t* chain = Chain(Key(level, cx, cy));
        if (chain == nullptr) continue;
        for (uint32_t k = *chain; k != kNone; k = nodes_[k].next) {
          const Node& n = nodes_[k];
          // An edge on two cells of the range is looked at in the first.
          if (cx != std::max(n.cx0, x0) || cy != std::max(n.cy0, y0)) continue;
          if (n.xhi < s.xlo || s.xhi < n.xlo || n.yhi < s.ylo || s.yhi < n.ylo) continue;
          if (edge_blocks(n.e, s, cand)) {
            blocking = n.e;
            return true;
          }
        }
      }
    }
  }
  return true;
}

ListedEdgesByHeight::Entry ListedEdgesByHeight::EntryOf(edge_t* e) {
  return Entry{e->p0->y, e->p1->y, std::min(e->p0->x, e->p1->x), std::max(e->p0->x, e->p1->x), e};
}

void ListedEdgesByHeight::Build(edge_t* head, int count, bool always_beside) {
  entries_.resize(static_cast<size_t>(count));
  bound_ = 0;
  always_beside_ = always_beside;
  // The list ascends by the lower end: filled from the array's end.
  size_t k = entries_.size();
  for (edge_t* e = head; e != nullptr; e = e->next) {
    entries_[--k] = EntryOf(e);
    Bound(entries_[k]);
  }
}

// The array changes near its tail, so the places are found from there, by
// a walk whose one unpredictable branch is its end.
size_t ListedEdgesByHeight::TailBelow(double y) const {
  const auto tail = std::partition_point(entries_.begin(), entries_.end(),
                                         [y](const Entry& n) { return !(n.y0 < y); });
  return static_cast<size_t>(tail - entries_.begin());
}

edge_t* ListedEdgesByHeight::FirstStartingFrom(double y) const {
  if (entries_.empty()) return nullptr;
  // The entries not below y lead the array; the last of them is the first
  // in list order, the list being the array reversed.
  const auto from = std::partition_point(entries_.begin(), entries_.end(),
                                         [y](const Entry& n) { return !(n.y0 < y); });
  return from == entries_.begin() ? entries_.front().e : std::prev(from)->e;
}

void ListedEdgesByHeight::Add(edge_t* e) {
  const Entry entry = EntryOf(e);
  Bound(entry);
  // After every edge whose lower end is not below e's.
  entries_.insert(entries_.begin() + static_cast<ptrdiff_t>(TailBelow(entry.y0)), entry);
}

// With u = 2^-53 and M bounding every |coordinate|: an edge whose ends lie
// on one side of the line by d or more (exactly, as the cross product of
// the side with the end less the side's first end) is never met by
// lines_intersect when d times its x extent reaches 338uM^3
// (docs/indexed-pass.md). 512uM^3 is asked of the box's nearer corner as
// computed, off by less than 40uM^2, while a width of at most 2M makes that
// corner's side at least 256uM^2. Below 2^-300 the bound would underflow,
// and nothing is proved.
SideLine::SideLine(const _point2d& pi, const _point2d& pj, double m)
    : px_(pi.x),
      py_(pi.y),
      sx_(pj.x - pi.x),
      sy_(pj.y - pi.y),
      low_y_least_(sx_ >= 0),
      high_x_least_(sy_ >= 0),
      reach_(m >= 0x1p-300 ? 512 * 0x1p-53 * m * m * m : HUGE_VAL) {}

const edge_t* ListedEdgesByHeight::FirstBlocking(const CandidateSide& s,
                                                 const _point2d* const* cand,
                                                 uint64_t& walked) const {
  return Walk<false>(s, cand, walked);
}

const edge_t* ListedEdgesByHeight::FirstBlockingApart(const CandidateSide& s,
                                                      const _point2d* const* cand,
                                                      uint64_t& walked) const {
  return Walk<true>(s, cand, walked);
}

size_t ListedEdgesByHeight::StartingUpTo(double y) const {
  const auto from = std::partition_point(entries_.begin(), entries_.end(),
                                         [y](const Entry& n) { return n.y0 > y; });
  return static_cast<size_t>(entries_.end() - from);
}

template <bool kApart>
bool ListedEdgesByHeight::Blocks(const edge_t* e, const CandidateSide& s,
                                 const _point2d* const* cand) {
  if constexpr (kApart) {
    if (e->i0 == s.i || e->i0 == s.j || e->i1 == s.i || e->i1 == s.j) return false;
  }
  return edge_blocks(e, s, cand);
}

// Out of the walk's line: inline, its registers cost every short walk (the
// Antarctic outline 75.3 against 76.3 million instructions).
template <bool kApart>
[[gnu::noinline]] const edge_t* ListedEdgesByHeight::FirstBlockingNotBeside(
    const uint32_t* left, size_t count, const CandidateSide& s, const _point2d* const* cand,
    const SideLine& line, size_t& proved) const {
  for (size_t k_left = 0; k_left < count; ++k_left) {
    const Entry& n = entries_[left[k_left]];
    if (line.Beside(n.xlo, n.xhi, n.y0, n.y1)) {
      ++proved;
      continue;
    }
    if (Blocks<kApart>(n.e, s, cand)) return n.e;
  }
  return nullptr;
}

template <bool kApart>
const edge_t* ListedEdgesByHeight::Walk(const CandidateSide& s, const _point2d* const* cand,
                                        uint64_t& walked) const {
  // From the lowest lower end up, as the edge list, to the first edge that
  // starts above the side's top. edge_blocks' own shortcuts come first, on
  // the copies and with one branch: wholly below the side, or an x extent
  // disjoint from the side's (then it shares no end with it); the edges
  // left are asked a chunk at a time.
  constexpr size_t kChunk = 32;
  uint32_t left[kChunk];
  const double m = std::max({bound_, std::fabs(s.pi->x), std::fabs(s.pi->y), std::fabs(s.pj->x),
                             std::fabs(s.pj->y)});
  const SideLine line(*s.pi, *s.pj, m);
  size_t through = 0;  // the entries the filter let through so far
  size_t asked = 0;    // and of those, the ones asked whether beside the side
  size_t proved = 0;
  size_t end = entries_.size();
  bool above = false;
  while (end > 0 && !above) {
    const size_t begin = end - std::min(kChunk, end);
    size_t count = 0;
    size_t k = end;
    while (k > begin) {
      const Entry& n = entries_[--k];
      ++walked;
      if (n.y0 > s.yhi) {
        above = true;
        break;
      }
      left[count] = static_cast<uint32_t>(k);
      count += static_cast<size_t>((n.y1 >= s.ylo) & (n.xhi >= s.xlo) & (s.xhi >= n.xlo));
    }
    // Most edges the filter lets through a long walk lie well beside the
    // side; on a short one, or near the side, most share an end with it or
    // lie too close to be proved.
    const bool prove =
        always_beside_ || (through >= kChunk && (asked < kChunk || 2 * proved >= asked));
    through += count;
    if (prove) {
      asked += count;
      if (const edge_t* e = FirstBlockingNotBeside<kApart>(left, count, s, cand, line, proved)) {
        return e;
      }
    } else {
      for (size_t k_left = 0; k_left < count; ++k_left) {
        const edge_t* e = entries_[left[k_left]].e;
        if (Blocks<kApart>(e, s, cand)) return e;
      }
    }
    end = begin;
  }
  return nullptr;
}

void EdgeMidpoints::Build(const edge_t* head, int count, double xlo, double xhi, double ylo,
                          double yhi) {
  // About two cells an edge, as square as the extent allows. A midpoint of
  // two listed points lies in their extent, and Cell clamps in any case.
  const int64_t wanted = int64_t{std::max(count, 1)} * kCellsPerEdge;
  const int cells = static_cast<int>(std::min<int64_t>(wanted, 1 << 24));
  int nx = 1;
  int ny = 1;
  grid_shape(cells, xhi - xlo, yhi - ylo, nx, ny);
  xs_.Span(xlo, xhi, nx);
  ys_.Span(ylo, yhi, ny);
  heads_.assign(static_cast<size_t>(xs_.cells()) * static_cast<size_t>(ys_.cells()), kNone);
  in_row_.assign(static_cast<size_t>(ys_.cells()), 0);
  nodes_.clear();
  free_ = kNone;
  for (const edge_t* e = head; e != nullptr; e = e->next) Add(e);
}

// The midpoint as the midpoint test forms it.
void EdgeMidpoints::Add(const edge_t* e) {
  const double mx = (e->p0->x + e->p1->x) * 0.5;
  const double my = (e->p0->y + e->p1->y) * 0.5;
  const uint32_t node = take_node(nodes_, free_);
  uint32_t& head = heads_[CellOf(mx, my)];
  nodes_[node] = Node{mx, my, e->p0->y, e, head};
  head = node;
  ++in_row_[static_cast<size_t>(ys_.Cell(my))];
}

void EdgeMidpoints::Remove(const edge_t* e) {
  const double mx = (e->p0->x + e->p1->x) * 0.5;
  const double my = (e->p0->y + e->p1->y) * 0.5;
  uint32_t* link = &heads_[CellOf(mx, my)];
  while (*link != kNone && nodes_[*link].e != e) link = &nodes_[*link].next;
  if (*link == kNone) return;
  const uint32_t node = *link;
  *link = nodes_[node].next;
  nodes_[node].next = free_;
  free_ = node;
  --in_row_[static_cast<size_t>(ys_.Cell(my))];
}

// pnpoly puts a midpoint inside only at a height from the lowest corner up
// to below the highest, and within candidate_x_range of a band of heights
// holding it; a midpoint's cell lies in the range of cells of any range of
// coordinates holding it, Cell being monotone.
const edge_t* EdgeMidpoints::FirstNear(const CandidateSide& s, const _point2d* const* cand,
                                       NearEdgeTest test, void* context) const {
  if (!(s.corners_ylo < s.corners_yhi)) return nullptr;
  const int cy0 = ys_.Cell(s.corners_ylo);
  const int cy1 = ys_.Cell(s.corners_yhi);
  const size_t nx = static_cast<size_t>(xs_.cells());
  for (int cy = cy0; cy <= cy1; ++cy) {
    if (in_row_[static_cast<size_t>(cy)] == 0) continue;
    double xlo = 0;
    double xhi = 0;
    if (!candidate_x_range(cand, ys_.Low(cy), ys_.High(cy), xlo, xhi)) continue;
    const size_t row = static_cast<size_t>(cy) * nx;
    const int cx1 = xs_.Cell(xhi);
    for (int cx = xs_.Cell(xlo); cx <= cx1; ++cx) {
      for (uint32_t k = heads_[row + static_cast<size_t>(cx)]; k != kNone; k = nodes_[k].next) {
        const Node& n = nodes_[k];
        // The walk meets only edges starting at or below the side's top.
        const bool near = (n.y0 <= s.yhi) & (n.my >= s.corners_ylo) & (n.my < s.corners_yhi) &
                          (xlo <= n.mx) & (n.mx <= xhi);
        if (near && test(n.e, s, cand, context)) return n.e;
      }
    }
  }
  return nullptr;
}

bool HorizontalEdges::Build(const edge_t* head) {
  entries_.clear();
  heights_.clear();
  largest_x_ = 0;
  for (const edge_t* e = head; e != nullptr; e = e->next) {
    if (!(e->p0->y == e->p1->y && e->p0->x != e->p1->x)) continue;
    entries_.push_back(
        Entry{e->p0->y, std::min(e->p0->x, e->p1->x), std::max(e->p0->x, e->p1->x), e});
    largest_x_ = std::max({largest_x_, std::fabs(e->p0->x), std::fabs(e->p1->x)});
  }
  std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    return a.y < b.y || (a.y == b.y && (a.xlo < b.xlo || (a.xlo == b.xlo && a.xhi < b.xhi)));
  });
  for (uint32_t k = 0; k < entries_.size(); ++k) {
    const Entry& n = entries_[k];
    const double ratio = (std::fabs(n.xlo) + std::fabs(n.xhi)) / (n.xhi - n.xlo);
    if (heights_.empty() || heights_.back().y != n.y) {
      heights_.push_back(Height{n.y, ratio, k, k + 1, true});
      continue;
    }
    Height& h = heights_.back();
    h.ratio = std::max(h.ratio, ratio);
    h.ascending = h.ascending && entries_[k - 1].xhi <= n.xhi;
    h.end = k + 1;
  }
  return !entries_.empty();
}

HorizontalEdges::Entry* HorizontalEdges::Find(const edge_t* e) {
  const double y = e->p0->y;
  const auto h = std::lower_bound(heights_.begin(), heights_.end(), y,
                                  [](const Height& a, double b) { return a.y < b; });
  if (h == heights_.end() || h->y != y) return nullptr;
  const double xlo = std::min(e->p0->x, e->p1->x);
  auto k = std::lower_bound(entries_.begin() + h->begin, entries_.begin() + h->end, xlo,
                            [](const Entry& a, double b) { return a.xlo < b; });
  for (; k != entries_.begin() + h->end && k->xlo == xlo; ++k) {
    if (k->e == e) return &*k;
  }
  return nullptr;
}

void HorizontalEdges::Remove(const edge_t* e) {
  if (Entry* n = Find(e)) n->e = nullptr;
}

// The held edges of one height whose x range meets [from, to].
const edge_t* HorizontalEdges::FirstAt(const Height& h, double from, double to,
                                       const CandidateSide& s, const _point2d* const* cand,
                                       NearEdgeTest test, void* context) const {
  const Entry* first = entries_.data() + h.begin;
  const Entry* last = entries_.data() + h.end;
  if (h.ascending) {
    // Sorted by xlo, and xhi ascends too: the edges reaching the window are
    // one run, from the first whose xhi reaches it.
    first = std::partition_point(first, last, [from](const Entry& n) { return n.xhi < from; });
  }
  for (const Entry* n = first; n != last; ++n) {
    if (n->xlo > to) {
      if (h.ascending) break;
      continue;
    }
    if (n->e != nullptr && n->xhi >= from && test(n->e, s, cand, context)) return n->e;
  }
  return nullptr;
}

// lines_intersect(edge, side) with a horizontal edge of nonzero length at
// height c takes it as its first segment: ma is 0 and ca is c up to
// |c| u (2r + 4), u = 2^-53 and r = (|x0| + |x1|) / |x1 - x0|. Against a
// vertical side it reports contact only when the edge's x range holds the
// side's x. Otherwise, with mb = 0 it reports nothing, and else its crossing
// xc = (ca - cb) / mb is monotone in ca, so lies between the values at the
// bounds of ca; and its parameter along the edge falls in [0, 1] only when
// xc lies within 10uS of the edge's x range (S its larger |x|), the margin
// the rounding of the parameter's difference and quotient allows. An edge
// whose x range misses the window so found reports 0 and blocks nothing by
// crossing; one that shares an end with the side or touches it blocks only
// by its midpoint, which EdgeMidpoints answers.
const edge_t* HorizontalEdges::FirstNear(const CandidateSide& s, const _point2d* const* cand,
                                         NearEdgeTest test, void* context) const {
  const double bx1 = s.pi->x;
  const double by1 = s.pi->y;
  const double bx2 = s.pj->x;
  const double by2 = s.pj->y;
  auto h = std::lower_bound(heights_.begin(), heights_.end(), s.ylo,
                            [](const Height& a, double b) { return a.y < b; });
  const double dxb = bx2 - bx1;
  if (dxb == 0) {
    const double margin = 0x1p-48 * (largest_x_ + std::fabs(bx1));
    for (; h != heights_.end() && h->y <= s.yhi; ++h) {
      const edge_t* e = FirstAt(*h, bx1 - margin, bx1 + margin, s, cand, test, context);
      if (e != nullptr) return e;
    }
    return nullptr;
  }
  const double mb = (by2 - by1) / dxb;
  if (mb == 0) return nullptr;
  const double cb = (bx2 * by1 - bx1 * by2) / dxb;
  for (; h != heights_.end() && h->y <= s.yhi; ++h) {
    const double c = h->y;
    const double spread = 0x1p-51 * std::fabs(c) * (h->ratio + 2);
    const double xa = (c - 2 * spread - cb) / mb;
    const double xb = (c + 2 * spread - cb) / mb;
    const double lo = std::min(xa, xb);
    const double hi = std::max(xa, xb);
    const double margin = 0x1p-48 * (largest_x_ + std::fabs(lo) + std::fabs(hi));
    double from = lo - 2 * margin;
    double to = hi + 2 * margin;
    if (!(std::isfinite(from) && std::isfinite(to))) {
      from = -HUGE_VAL;
      to = HUGE_VAL;
    }
    if (const edge_t* e = FirstAt(*h, from, to, s, cand, test, context)) return e;
  }
  return nullptr;
}

void Spokes::Add(const edge_t* e) {
  const Entry n{e->p0->y, e->p1->y, std::min(e->p0->x, e->p1->x), std::max(e->p0->x, e->p1->x), e};
  // After the entries that are not beyond it: a fan's new spoke goes last.
  by_xlo_.insert(std::upper_bound(by_xlo_.begin(), by_xlo_.end(), n.xlo,
                                  [](double x, const Entry& a) { return x > a.xlo; }),
                 n);
  by_xhi_.insert(std::upper_bound(by_xhi_.begin(), by_xhi_.end(), n.xhi,
                                  [](double x, const Entry& a) { return x < a.xhi; }),
                 n);
}

void Spokes::DropRetiredBelow(double y0) {
  const auto gone = [y0](const Entry& n) { return n.y1 < y0 && n.e->refs == 0; };
  std::erase_if(by_xlo_, gone);
  std::erase_if(by_xhi_, gone);
}

const edge_t* Spokes::FirstBlockingApart(const CandidateSide& s,
                                         const _point2d* const* cand) const {
  // The spokes reaching the side from the right (xlo <= s.xhi) end by_xlo_;
  // those reaching it from the left (xhi >= s.xlo) end by_xhi_. Either run
  // holds every spoke whose box meets the side's.
  const auto from_xlo = std::partition_point(by_xlo_.begin(), by_xlo_.end(),
                                             [&s](const Entry& n) { return n.xlo > s.xhi; });
  const auto from_xhi = std::partition_point(by_xhi_.begin(), by_xhi_.end(),
                                             [&s](const Entry& n) { return n.xhi < s.xlo; });
  const bool left = by_xlo_.end() - from_xlo <= by_xhi_.end() - from_xhi;
  const std::vector<Entry>& run = left ? by_xlo_ : by_xhi_;
  const Entry* n = run.data() + ((left ? from_xlo : from_xhi) - run.begin());
  const Entry* end = run.data() + run.size();
  for (; n != end; ++n) {
    const edge_t* e = n->e;
    const bool meets = (n->y0 <= s.yhi) & (n->y1 >= s.ylo) & (n->xhi >= s.xlo) & (s.xhi >= n->xlo);
    const bool apart = (e->i0 != s.i) & (e->i0 != s.j) & (e->i1 != s.i) & (e->i1 != s.j);
    if (meets && apart && edge_blocks(e, s, cand)) return e;
  }
  return nullptr;
}

void BlockingEdges::Clear() {
  for (Slot& slot : recent_) slot = Slot{};
  next_ = 0;
  last_ = 0;
}

void BlockingEdges::Remember(const edge_t* e) {
  recent_[next_] = Slot{e, -HUGE_VAL};
  last_ = next_;
  next_ = (next_ + 1) % kRecent;
}

void BlockingEdges::Unlinking(double y0) {
  for (Slot& slot : recent_) {
    if (slot.highest_unlink < y0) slot.highest_unlink = y0;
  }
}

bool BlockingEdges::AnyBlocks(const CandidateSide& a, const CandidateSide& b,
                              const _point2d* const* cand) {
  // The one that blocked last first.
  for (int k = 0; k < kRecent; ++k) {
    const int at = (last_ + k) % kRecent;
    const Slot& slot = recent_[at];
    const edge_t* e = slot.e;
    // Still listed: a live edge is never unlinked, and a retired one only by
    // a clean-up at a height above its upper end.
    if (e == nullptr || !(e->refs == 1 || !(e->p1->y < slot.highest_unlink))) continue;
    if ((!(e->p0->y > a.yhi) && edge_blocks(e, a, cand)) ||
        (!(e->p0->y > b.yhi) && edge_blocks(e, b, cand))) {
      last_ = at;
      return true;
    }
  }
  return false;
}

namespace {

// The scanline test's crossing of an edge, by its formula.
template <class E>
double crossing_at(const E& e, double ys) {
  return (e.x1 - e.x0) * (ys - e.y0) / (e.y1 - e.y0) + e.x0;
}

// 0, or of a magnitude from 2^-400 to 2^100: the coordinates the indexed
// pass admits, for which the rounding bound of a crossing holds.
bool moderate_height(double v) {
  const double a = std::fabs(v);
  return a <= 0x1p100 && (a == 0 || a >= 0x1p-400);
}

}  // namespace

void LiveEdgeSlabs::Build(const edge_t* head, double ylo, double yhi, int live_count,
                          double span_sum, bool ordered) {
  // Enough slabs that a slab holds a small share of the live edges, few
  // enough that long edges are not copied into too many of them.
  ylo_ = ylo;
  yhi_ = yhi;
  ordering_ = ordered;
  slab_limit_ = std::max(1, live_count / 4);
  int slabs = 1;
  if (span_sum > 0 && yhi > ylo) {
    const double wanted = 3.0 * live_count * ((yhi - ylo) / span_sum);
    slabs = static_cast<int>(std::clamp(wanted, 1.0, static_cast<double>(slab_limit_)));
  }
  Lay(slabs);
  for (const edge_t* e = head; e != nullptr; e = e->next) {
    if (e->refs == 1) Add(e);
  }
}

void LiveEdgeSlabs::Lay(int slab_count) {
  axis_.Span(ylo_, yhi_, slab_count);
  const size_t count = static_cast<size_t>(axis_.cells());
  if (loose_.size() < count) loose_.resize(count);
  for (size_t c = 0; c < count; ++c) loose_[c].clear();
  loose_limit_.assign(count, kFirstLooseLimit);
  long_.clear();
  edges_.clear();
  queries_ = 0;
  loose_met_ = 0;
  if (!ordering_) return;
  if (slabs_.size() < count) slabs_.resize(count);
  for (size_t c = 0; c < count; ++c) {
    Slab& slab = slabs_[c];
    slab.ordered.clear();
    // Finite bounds within the extent: a scanline lies between two heights
    // of listed vertices, and a query checks that its scanline lies in them.
    const int cell = static_cast<int>(c);
    slab.lo = std::max(axis_.Low(cell), ylo_);
    slab.hi = std::min(axis_.High(cell), yhi_);
    slab.mid = (slab.lo + slab.hi) * 0.5;
    slab.orderable = moderate_height(slab.lo) && moderate_height(slab.hi) && slab.lo <= slab.hi;
  }
}

// A retired edge is dropped from a loose list when a query of its slab meets
// it; a slab that no query reaches (every scanline of a fan from one vertex
// lies in one slab) would keep every edge ever made across it. So a list
// that reaches its limit drops its retired edges, and the limit doubles
// when that leaves it more than half full: each entry is moved a bounded
// number of times on average, and a list holds at most about twice its
// live edges. The limits start anew with the slabs, so that a second call
// on the same polygon reaches the same sizes and needs no more memory.
void LiveEdgeSlabs::AddLoose(size_t slab, const Entry& entry) {
  std::vector<Entry>& loose = loose_[slab];
  if (loose.size() >= loose_limit_[slab]) [[unlikely]]
    DropRetired(slab);
  loose.emplace_back(entry);
}

[[gnu::noinline, gnu::cold]] void LiveEdgeSlabs::DropRetired(size_t slab) {
  std::vector<Entry>& loose = loose_[slab];
  uint32_t& limit = loose_limit_[slab];
  std::erase_if(loose, [](const Entry& n) { return n.e->refs == 0; });
  if (2 * loose.size() > limit) limit *= 2;
}

void LiveEdgeSlabs::Add(const edge_t* e) {
  if (ordering_) {
    AddOrdering(e);
    return;
  }
  const Entry entry{e->p0->x, e->p0->y, e->p1->x, e->p1->y, e};
  const int first = axis_.Cell(entry.y0);
  const int last = axis_.Cell(entry.y1);
  if (last - first >= kLongSlabs) {
    long_.push_back(entry);
    return;
  }
  for (int c = first; c <= last; ++c) AddLoose(static_cast<size_t>(c), entry);
}

// Ordered where the edge crosses a slab whole and is apart from its
// neighbours there, loose elsewhere.
void LiveEdgeSlabs::AddOrdering(const edge_t* e) {
  const Entry entry{e->p0->x, e->p0->y, e->p1->x, e->p1->y, e};
  const int last = axis_.Cell(entry.y1);
  uint32_t id = kNoId;  // in edges_ once it is ordered somewhere
  for (int c = axis_.Cell(entry.y0); c <= last; ++c) {
    Slab& slab = slabs_[static_cast<size_t>(c)];
    if (slab.orderable && Spans(slab, entry)) {
      if (id == kNoId) {
        id = static_cast<uint32_t>(edges_.size());
        edges_.push_back(Edge{entry, std::max(std::fabs(entry.x0), std::fabs(entry.x1))});
      }
      if (PlaceOrdered(slab, id)) continue;
    }
    AddLoose(static_cast<size_t>(c), entry);
  }
}

// Out of the ordered lists at once, where the searches would count it; the
// loose lists drop it when a query meets it retired.
void LiveEdgeSlabs::Unorder(const edge_t* e) {
  const Entry edge{e->p0->x, e->p0->y, e->p1->x, e->p1->y, e};
  const int last = axis_.Cell(edge.y1);
  for (int c = axis_.Cell(edge.y0); c <= last; ++c) {
    Slab& slab = slabs_[static_cast<size_t>(c)];
    if (!(slab.orderable && Spans(slab, edge))) continue;
    // The ordered crossings strictly ascend at mid: the edge's own is
    // where a search for it stops.
    const double key = crossing_at(edge, slab.mid);
    const auto at = std::partition_point(
        slab.ordered.begin(), slab.ordered.end(),
        [&](uint32_t o) { return crossing_at(edges_[o].at, slab.mid) < key; });
    if (at != slab.ordered.end() && edges_[*at].at.e == e) slab.ordered.erase(at);
  }
}

// Apart at both ends of the slab by more than 32u(Sl + Sr), u = 2^-53 and
// S an edge's larger |x|. For an edge crossing all of the slab a computed
// crossing is off the exact one by at most 11u*S (the three differences,
// the product and the quotient 5u of a term no larger than 2S, the sum u
// of a value no larger than about S; nothing underflows), so
// the exact crossings are apart by more than 20u(Sl + Sr) at both ends,
// hence at every height between (their difference is linear in the
// height), and the computed ones at any scanline in the slab by more than
// 8u(Sl + Sr) > 0: strictly ascending, never equal.
bool LiveEdgeSlabs::Apart(const Edge& left, const Edge& right, const Slab& slab) const {
  const double margin = 0x1p-48 * (left.size + right.size);
  return crossing_at(right.at, slab.lo) - crossing_at(left.at, slab.lo) > margin &&
         crossing_at(right.at, slab.hi) - crossing_at(left.at, slab.hi) > margin;
}

// Puts the edge among the ordered ones if it is apart from the neighbours
// it would have; removing an ordered edge keeps the order certified, since
// strict order at each scanline is transitive.
bool LiveEdgeSlabs::PlaceOrdered(Slab& slab, uint32_t id) {
  const Edge& edge = edges_[id];
  const double key = crossing_at(edge.at, slab.mid);
  const auto at =
      std::partition_point(slab.ordered.begin(), slab.ordered.end(),
                           [&](uint32_t o) { return crossing_at(edges_[o].at, slab.mid) < key; });
  if (at != slab.ordered.begin() && !Apart(edges_[*(at - 1)], edge, slab)) return false;
  if (at != slab.ordered.end() && !Apart(edge, edges_[*at], slab)) return false;
  slab.ordered.insert(at, id);
  return true;
}

size_t LiveEdgeSlabs::OrderedUpTo(const std::vector<uint32_t>& ordered, double ys,
                                  double x) const {
  const auto at = std::partition_point(ordered.begin(), ordered.end(), [&](uint32_t id) {
    return crossing_at(edges_[id].at, ys) <= x;
  });
  return static_cast<size_t>(at - ordered.begin());
}

// How many of the values, distinct and ascending, are crossings at ys of
// the first `below` ordered edges: a walk up the ordered edges, by steps
// that double, then halve, from each value's place to the next.
size_t LiveEdgeSlabs::OrderedMatches(const std::vector<uint32_t>& ids, size_t below, double ys,
                                     const double* values, size_t count) const {
  const uint32_t* ordered = ids.data();
  const auto x_of = [&](size_t k) { return crossing_at(edges_[ordered[k]].at, ys); };
  size_t matches = 0;
  size_t from = 0;  // every ordered crossing before it is less than the value
  for (size_t v = 0; v < count && from < below; ++v) {
    const double x = values[v];
    size_t step = 1;
    while (from + step <= below && x_of(from + step - 1) < x) {
      from += step;
      step *= 2;
    }
    // The first crossing not less than x lies in [from, from + step - 1] or is none.
    size_t end = std::min(from + step - 1, below);
    while (from < end) {
      const size_t half = from + (end - from) / 2;
      if (x_of(half) < x) {
        from = half + 1;
      } else {
        end = half;
      }
    }
    if (from < below && x_of(from) == x) ++matches;
  }
  return matches;
}

bool LiveEdgeSlabs::OddCrossingsUpTo(double ys, double xt, PassCounters& counters) {
  ++queries_;
  const size_t cell = static_cast<size_t>(axis_.Cell(ys));
  std::vector<Entry>& loose = loose_[cell];
  const std::vector<uint32_t>* ordered = ordering_ ? &slabs_[cell].ordered : nullptr;
  // The ordered edges are all crossings when ys lies within the slab's
  // bounds; otherwise they are tested like the loose ones.
  const bool within = ordered != nullptr && ys >= slabs_[cell].lo && ys <= slabs_[cell].hi;
  left_.resize(loose.size() + long_.size() + (ordered != nullptr && !within ? ordered->size() : 0));
  size_t left = 0;
  bool right = false;
  // The edges the literal walk admits: live, lower end strictly below the
  // scanline, upper end at or above it; the crossing by the same formula.
  const auto test = [&](const Entry& s) {
    if (!((s.y1 >= ys) & (s.y0 < ys))) return;
    const double xe = crossing_at(s, ys);
    left_[left] = xe;
    left += static_cast<size_t>(xe <= xt);
    right |= xe >= xt;
  };
  const auto test_live = [&](std::vector<Entry>& entries) {
    for (size_t k = 0; k < entries.size();) {
      if (entries[k].e->refs == 0) {
        entries[k] = entries.back();
        entries.pop_back();
        continue;
      }
      test(entries[k++]);
    }
    loose_met_ += entries.size();
    counters.scan_edges += entries.size();
  };
  test_live(loose);
  test_live(long_);
  size_t ordered_left = 0;
  if (within) {
    const size_t n = ordered->size();
    ordered_left = OrderedUpTo(*ordered, ys, xt);
    right |= ordered_left < n || (n > 0 && crossing_at(edges_[(*ordered)[n - 1]].at, ys) >= xt);
  } else if (ordered != nullptr) {
    for (uint32_t id : *ordered) test(edges_[id].at);
    counters.scan_edges += ordered->size();
  }
  left_.resize(left);
  if (!right) return false;
  // The ordered crossings are distinct; a loose one equal to one of them
  // counts once.
  const size_t loose_distinct = DistinctLeft();
  size_t distinct = ordered_left + loose_distinct;
  if (ordered_left > 0 && loose_distinct > 0) {
    distinct -= OrderedMatches(*ordered, ordered_left, ys, left_.data(), loose_distinct);
  }
  return distinct % 2 == 1;
}

void LiveEdgeSlabs::Thin(const edge_t* head) {
  const int slabs = axis_.cells();
  if (slabs >= slab_limit_) return;
  size_t live = 0;
  size_t held = 0;
  for (size_t c = 0; c < static_cast<size_t>(slabs); ++c) {
    held += loose_[c].size() + (ordering_ ? slabs_[c].ordered.size() : 0);
  }
  held += long_.size();
  for (const edge_t* e = head; e != nullptr; e = e->next) live += e->refs == 1;
  // Twice the slabs hold about twice the copies: at most 96 an edge.
  if (2 * held > 96 * live) {
    slab_limit_ = slabs;
    return;
  }
  ordering_ = true;
  Lay(std::min(2 * slabs, slab_limit_));
  for (const edge_t* e = head; e != nullptr; e = e->next) {
    if (e->refs == 1) Add(e);
  }
}

// Equal crossings count once: sorted, the distinct ones are left at the
// front of left_, ascending (+0 and -0 being one value).
size_t LiveEdgeSlabs::DistinctLeft() {
  std::sort(left_.begin(), left_.end());
  return static_cast<size_t>(std::unique(left_.begin(), left_.end()) - left_.begin());
}

uint64_t TriangleSets::Mix(uint64_t key) {
  key ^= key >> 33;
  key *= 0xff51afd7ed558ccdULL;
  key ^= key >> 33;
  key *= 0xc4ceb9fe1a85ec53ULL;
  key ^= key >> 33;
  return key;
}

void TriangleSets::Clear(size_t expected) {
  triples_.assign(table_size_for(expected), Triple{-1, -1, -1});
  pairs_made_ = false;
  pair_count_ = 0;
  triple_count_ = 0;
}

void TriangleSets::Add(int a, int b, int c) {
  if (pairs_made_) {
    if (a != b) AddPair(a, b);
    if (a != c) AddPair(a, c);
    if (b != c) AddPair(b, c);
  }
  if (a != b && a != c && b != c) AddTriple(a, b, c);
}

void TriangleSets::MakePairs(const k5_TRIANGLE* list) {
  pairs_.assign(table_size_for(triple_count_ + 1), kNoPair);
  pair_count_ = 0;
  pairs_made_ = true;
  for (const k5_TRIANGLE* r = list; r != nullptr; r = r->next) {
    if (r->a != r->b) AddPair(r->a, r->b);
    if (r->a != r->c) AddPair(r->a, r->c);
    if (r->b != r->c) AddPair(r->b, r->c);
  }
}

TriangleSets::Answer TriangleSets::Holds(int a, int b, int c, const k5_TRIANGLE* list) {
  if (a != b && a != c && b != c) return HasTriple(a, b, c) ? Answer::present : Answer::absent;
  if (a == b && a == c) return Answer::ask_list;
  if (!pairs_made_) MakePairs(list);
  if (a != b) return HasPair(a, b) ? Answer::present : Answer::absent;
  return HasPair(a, c) ? Answer::present : Answer::absent;
}

void TriangleSets::AddPair(int a, int b) {
  if (a > b) std::swap(a, b);
  if (HasPair(a, b)) return;
  if (2 * (pair_count_ + 1) > pairs_.size()) GrowPairs();
  const uint64_t key = pair_key(a, b);
  const size_t mask = pairs_.size() - 1;
  size_t slot = Mix(key) & mask;
  while (pairs_[slot] != kNoPair) slot = (slot + 1) & mask;
  pairs_[slot] = key;
  ++pair_count_;
}

bool TriangleSets::HasPair(int a, int b) const {
  if (a > b) std::swap(a, b);
  const uint64_t key = pair_key(a, b);
  const size_t mask = pairs_.size() - 1;
  for (size_t slot = Mix(key) & mask; pairs_[slot] != kNoPair; slot = (slot + 1) & mask) {
    if (pairs_[slot] == key) return true;
  }
  return false;
}

// In place, the keys waiting in `moving_pairs_`, so that both keep their capacity.
void TriangleSets::GrowPairs() {
  moving_pairs_.clear();
  for (uint64_t key : pairs_) {
    if (key != kNoPair) moving_pairs_.push_back(key);
  }
  pairs_.assign(pairs_.size() * 2, kNoPair);
  const size_t mask = pairs_.size() - 1;
  for (uint64_t key : moving_pairs_) {
    size_t slot = Mix(key) & mask;
    while (pairs_[slot] != kNoPair) slot = (slot + 1) & mask;
    pairs_[slot] = key;
  }
}

namespace {

void sort3(int& a, int& b, int& c) {
  if (a > b) std::swap(a, b);
  if (b > c) std::swap(b, c);
  if (a > b) std::swap(a, b);
}

uint64_t triple_hash(int a, int b, int c) {
  return pair_key(a, b) ^ (uint64_t{static_cast<uint32_t>(c)} * 0x9e3779b97f4a7c15ULL);
}

}  // namespace

void TriangleSets::AddTriple(int a, int b, int c) {
  sort3(a, b, c);
  if (HasTriple(a, b, c)) return;
  if (2 * (triple_count_ + 1) > triples_.size()) GrowTriples();
  const size_t mask = triples_.size() - 1;
  size_t slot = Mix(triple_hash(a, b, c)) & mask;
  while (triples_[slot].a != -1) slot = (slot + 1) & mask;
  triples_[slot] = {a, b, c};
  ++triple_count_;
}

bool TriangleSets::HasTriple(int a, int b, int c) const {
  sort3(a, b, c);
  const size_t mask = triples_.size() - 1;
  for (size_t slot = Mix(triple_hash(a, b, c)) & mask; triples_[slot].a != -1;
       slot = (slot + 1) & mask) {
    const Triple& t = triples_[slot];
    if (t.a == a && t.b == b && t.c == c) return true;
  }
  return false;
}

// In place, the triples waiting in `moving_triples_`, so that both keep
// their capacity.
void TriangleSets::GrowTriples() {
  moving_triples_.assign(triples_.begin(), triples_.end());
  triples_.assign(triples_.size() * 2, Triple{-1, -1, -1});
  const size_t mask = triples_.size() - 1;
  for (const Triple& t : moving_triples_) {
    if (t.a == -1) continue;
    size_t slot = Mix(triple_hash(t.a, t.b, t.c)) & mask;
    while (triples_[slot].a != -1) slot = (slot + 1) & mask;
    triples_[slot] = t;
  }
}

uint64_t ListedPairs::Key(int a, int b) {
  const auto lo = static_cast<uint32_t>(a < b ? a : b);
  const auto hi = static_cast<uint32_t>(a < b ? b : a);
  return (uint64_t{lo} << 32) | hi;
}

void ListedPairs::Clear(size_t expected) {
  size_t size = 16;
  while (size < 2 * expected) size *= 2;
  slots_.assign(size, nullptr);
  count_ = 0;
}

// At most half full, so that a probe ends soon. The table grows in place
// and its entries wait in `moving_`: both keep their capacity from call to
// call, so a pass that grew the table once takes no memory for it again.
void ListedPairs::Reserve(size_t more) {
  if (2 * (count_ + more) <= slots_.size()) return;
  moving_.clear();
  for (edge_t* e : slots_) {
    if (e != nullptr) moving_.push_back(e);
  }
  size_t size = slots_.size() * 2;
  while (size < 2 * (count_ + more)) size *= 2;
  slots_.assign(size, nullptr);
  for (edge_t* e : moving_) Place(e);
}

void ListedPairs::Place(edge_t* e) {
  const size_t mask = slots_.size() - 1;
  size_t slot = TriangleSets::Mix(Key(e->i0, e->i1)) & mask;
  while (slots_[slot] != nullptr) slot = (slot + 1) & mask;
  slots_[slot] = e;
}

bool ListedPairs::Add(edge_t* e) {
  if (Joining(e->i0, e->i1) != nullptr) return false;
  Place(e);
  ++count_;
  return true;
}

edge_t* ListedPairs::Joining(int a, int b) const {
  const uint64_t key = Key(a, b);
  const size_t mask = slots_.size() - 1;
  for (size_t slot = TriangleSets::Mix(key) & mask; slots_[slot] != nullptr; slot = (slot + 1) & mask) {
    if (Key(slots_[slot]->i0, slots_[slot]->i1) == key) return slots_[slot];
  }
  return nullptr;
}

// Linear probing's deletion: the entries after the hole that could sit in
// it move back, so that no probe stops early.
void ListedPairs::Remove(const edge_t* e) {
  const size_t mask = slots_.size() - 1;
  size_t hole = TriangleSets::Mix(Key(e->i0, e->i1)) & mask;
  while (slots_[hole] != e) {
    if (slots_[hole] == nullptr) return;
    hole = (hole + 1) & mask;
  }
  slots_[hole] = nullptr;
  --count_;
  for (size_t slot = (hole + 1) & mask; slots_[slot] != nullptr; slot = (slot + 1) & mask) {
    const size_t home = TriangleSets::Mix(Key(slots_[slot]->i0, slots_[slot]->i1)) & mask;
    // The entry may fill the hole when its home is not in (hole, slot].
    const bool home_after_hole = hole < slot ? (hole < home && home <= slot) : (hole < home || home <= slot);
    if (home_after_hole) continue;
    slots_[hole] = slots_[slot];
    slots_[slot] = nullptr;
    hole = slot;
  }
}
