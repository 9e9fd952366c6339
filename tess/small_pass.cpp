// The small polygons' pass: the literal sweep and its tests, on the mirrors
// of the lists. Each test walks its mirror in list order with the literal
// conditions in their literal form and order, on copies of the same
// coordinates, so it visits the same entries and gives the same answer.
#include "tess/small_pass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "geom/predicates.h"
#include "tess/containment_box.h"
#include "tess/distinct_parity.h"
#include "tess/indexed_pass.h"
#include "tess/ttri.h"

namespace {

// Coordinates up to this size keep every product and quotient of the tests
// finite.
constexpr double kCoordinateLimit = 0x1p100;

// False for a NaN too.
bool moderate(const _point2d& p) {
  return std::fabs(p.x) <= kCoordinateLimit && std::fabs(p.y) <= kCoordinateLimit;
}

// The answers SmallPass::SweepMirrored gives when the literal pass, or the
// indexed one, has to take over, at a point where no step is half done.
constexpr int kHandOver = 0;
constexpr int kToIndexed = 2;
static_assert(kToIndexed != K5_OK && kToIndexed != kHandOver);

// The three heights as SortY's insertions leave them: each value goes after
// those not above it, so equal values keep their order.
struct SortedHeights {
  double lo;
  double mid;
  double hi;
};

inline SortedHeights sorted_heights(double a, double b, double c) {
  const bool swapped = a > b;
  const double first = swapped ? b : a;
  const double second = swapped ? a : b;
  if (first > c) return {c, first, second};
  if (second > c) return {first, c, second};
  return {first, second, c};
}

// Where the side from pi to pj meets the height y, interpolated from pi.
inline double crossing_x(const _point2d& pi, const _point2d& pj, double y) {
  return (pj.x - pi.x) * (y - pi.y) / (pj.y - pi.y) + pi.x;
}

// ScanGetX's steps: the side from pi to pj across the scanline y.
inline bool side_crossing(const _point2d& pi, const _point2d& pj, double y, double& x, bool have) {
  if (pi.y >= y && pj.y >= y) return have;
  if (pi.y <= y && pj.y <= y) return have;
  const double xs = crossing_x(pi, pj, y);
  if (!have || x > xs) x = xs;
  return true;
}

// ScanCheck's scanline ys and the triangle's leftmost crossing xt of it;
// false when no side crosses it. Inlined whole: as a call it costs the
// small sweeps about 1 % more instructions.
[[gnu::always_inline]] inline bool scanline_point(const _point2d& pi, const _point2d& pj,
                                                  const _point2d& pk, double& ys, double& xt) {
  const SortedHeights h = sorted_heights(pi.y, pj.y, pk.y);
  // No height is a NaN (the pass takes moderate points only), so neither
  // gap between sorted heights is negative: each is its own magnitude.
  const bool upper = h.hi - h.mid > h.mid - h.lo;
  ys = upper ? (h.hi + h.mid) * 0.5 : (h.mid + h.lo) * 0.5;
  // Mostly the scanline lies strictly inside its gap: one corner strictly
  // beyond it, the other two strictly short of it. The literal steps then
  // pass over the side joining those two and interpolate the two sides from
  // the lone corner, in their order; with a corner on the scanline they run
  // as they stand.
  if (upper ? h.mid < ys && ys < h.hi : h.lo < ys && ys < h.mid) {
    const auto alone = [&](const _point2d& p) { return upper ? p.y > ys : p.y < ys; };
    const auto lesser = [](double first, double second) { return first > second ? second : first; };
    if (alone(pi)) {
      xt = lesser(crossing_x(pi, pj, ys), crossing_x(pi, pk, ys));
    } else if (alone(pj)) {
      xt = lesser(crossing_x(pi, pj, ys), crossing_x(pj, pk, ys));
    } else {
      xt = lesser(crossing_x(pi, pk, ys), crossing_x(pj, pk, ys));
    }
    return true;
  }
  bool have = side_crossing(pi, pj, ys, xt, false);
  have = side_crossing(pi, pk, ys, xt, have);
  return side_crossing(pj, pk, ys, xt, have);
}

inline bool is_one_of(int v, int a, int b) { return v == a || v == b; }

edge_t* first_live(edge_t* e) {
  while (e != nullptr && e->refs == 0) e = e->next;
  return e;
}

// The heights of the candidate triangle's corners.
struct Heights {
  double lowest;
  double highest;
};

inline Heights heights_of(const _point2d* const* corners) {
  const double y0 = corners[0]->y;
  const double y1 = corners[1]->y;
  const double y2 = corners[2]->y;
  return {y0 < y1 ? (y0 < y2 ? y0 : y2) : (y1 < y2 ? y1 : y2),
          y0 > y1 ? (y0 > y2 ? y0 : y2) : (y1 > y2 ? y1 : y2)};
}

// Whether the height y lies in the half-open range of heights of the side
// from pi to pj, as pnpoly asks it.
inline bool holds_height(const _point2d& pi, const _point2d& pj, double y) {
  return (pi.y <= y && y < pj.y) || (pj.y <= y && y < pi.y);
}

// pnpoly's crossing of the side from pi to pj at the height y.
inline double pnpoly_crossing(const _point2d& pi, const _point2d& pj, double y) {
  return (y - pi.y) * (pj.x - pi.x) / (pj.y - pi.y) + pi.x;
}

// pnpoly's steps on the three corners of the candidate triangle, its sides
// taken (corner 0 to 2, 1 to 0, 2 to 1) and answered as it answers them. A
// point below every corner or at or above the highest lies in no side's
// half-open range of heights, so pnpoly counts nothing for it: 0. Between,
// exactly two sides hold its height, the one joining the lowest and highest
// corners and one of the other two (which of them, the middle corner's
// height decides), so the third side holds it unless both others do. At a
// corner pnpoly answers 0, whichever side it meets it on; elsewhere the
// answer is the parity of the holding sides whose crossing lies right of x.
// Every side's crossing is formed and the answer put together without a
// branch: which sides hold the height varies from point to point, and as
// branches they cost more than the crossing formed in vain. A side that does
// not hold the height may have both ends at one height; its crossing is then
// an infinity or a NaN, and is not counted.
[[gnu::always_inline]] inline int inside_candidate(const _point2d* const* corners, Heights h,
                                                   double x, double y) {
  static_assert(std::numeric_limits<double>::is_iec559);
  if (!(y >= h.lowest) || !(y < h.highest)) return 0;
  const _point2d& p0 = *corners[0];
  const _point2d& p1 = *corners[1];
  const _point2d& p2 = *corners[2];
  if ((x == p0.x && y == p0.y) || (x == p1.x && y == p1.y) || (x == p2.x && y == p2.y)) return 0;
  const bool first = holds_height(p0, p2, y);
  const bool second = holds_height(p1, p0, y);
  const bool right_of_first = x < pnpoly_crossing(p0, p2, y);
  const bool right_of_second = x < pnpoly_crossing(p1, p0, y);
  const bool right_of_third = x < pnpoly_crossing(p2, p1, y);
  return (first & right_of_first) ^ (second & right_of_second) ^
         (!(first & second) & right_of_third);
}

// One side (i, j) of the candidate triangle (i, j, k), for IsIntersectE.
struct SideQuery {
  int i;
  int j;
  int k;
  const _point2d* pi;
  const _point2d* pj;
  double ylo;
  double yhi;
  double xmin;
  double xmax;
};

inline SideQuery side_query(const _point2d* points, int i, int j, int k) {
  const _point2d& pi = points[i];
  const _point2d& pj = points[j];
  double ylo = pi.y;
  double yhi = pj.y;
  if (ylo > yhi) std::swap(ylo, yhi);
  return {i, j, k, &pi, &pj, ylo, yhi, pi.x < pj.x ? pi.x : pj.x, pi.x < pj.x ? pj.x : pi.x};
}

// Whether the listed edge e, from p0 up to p1 and starting no higher than
// the side, blocks it: IsIntersectE's table, with SideBlocked's filter in
// front of it.
[[gnu::always_inline]] inline bool edge_blocks(int i0, int i1, const _point2d& p0,
                                               const _point2d& p1, double xmin, double xmax,
                                               const SideQuery& s, const _point2d* const* cand,
                                               Heights h) {
  if ((p1.y < s.ylo) | (xmax < s.xmin) | (xmin > s.xmax)) return false;
  bool midpoint = false;
  if (is_one_of(i0, s.i, s.j)) {
    if (is_one_of(i1, s.i, s.j) || i1 == s.k) return false;
    midpoint = true;
  } else if (i0 == s.k && is_one_of(i1, s.i, s.j)) {
    return false;
  } else if (is_one_of(i1, s.i, s.j)) {
    midpoint = true;
  } else {
    const int contact = lines_intersect(p0.x, p0.y, p1.x, p1.y, s.pi->x, s.pi->y, s.pj->x, s.pj->y);
    if (contact == 1) return true;
    midpoint = contact == 2;
  }
  if (!midpoint) return false;
  const double mx = (p0.x + p1.x) * 0.5;
  const double my = (p0.y + p1.y) * 0.5;
  return inside_candidate(cand, h, mx, my) != 0;
}

// lines_intersect(P0, P1, Pi, Pj) for the listed edges a crossing walk asks
// of the side from Pi to Pj, whose extents all meet the side's (the walk's
// filter and its stop see to it), so that lines_intersect's tests of them
// are not asked again. The side's slope and intercept, which lines_intersect
// forms by the same operations whichever of the two takes the first
// segment's part, are formed once, when first needed; every other step is
// lines_intersect's own, so each answer is its answer, bit for bit.
class SideContacts {
 public:
  SideContacts(const _point2d& pi, const _point2d& pj) : pi_(pi), pj_(pj), dx_(pj.x - pi.x) {}

  int With(double x1, double y1, double x2, double y2) {
    const double dx1 = x2 - x1;
    if (dx1 == 0) {
      if (dx_ == 0) return 0;
      // The side takes the first segment's part; the edge is vertical.
      return vertical_contact(x1 * SideSlope() + side_intercept_, y1, y2);
    }
    const double ma = (y2 - y1) / dx1;
    const double ca = (x2 * y1 - x1 * y2) / dx1;
    if (dx_ == 0) return vertical_contact(pi_.x * ma + ca, pi_.y, pj_.y);
    const double mb = SideSlope();
    if (mb == ma) return 0;
    const double xc = (ca - side_intercept_) / (mb - ma);
    const int on_edge = contact_along((xc - x1) / dx1);
    if (on_edge != 1) return on_edge;
    return contact_along((xc - pi_.x) / dx_);
  }

 private:
  double SideSlope() {
    if (!made_) {
      side_slope_ = (pj_.y - pi_.y) / dx_;
      side_intercept_ = (pj_.x * pi_.y - pi_.x * pj_.y) / dx_;
      made_ = true;
    }
    return side_slope_;
  }
  const _point2d& pi_;
  const _point2d& pj_;
  const double dx_;  // x4 - x3 in lines_intersect's terms
  double side_slope_ = 0;
  double side_intercept_ = 0;
  bool made_ = false;
};

uint32_t triple_hash(int a, int b, int c) {
  uint32_t h = static_cast<uint32_t>(a) * 0x9E3779B1u;
  h ^= static_cast<uint32_t>(b) * 0x85EBCA77u;
  h ^= static_cast<uint32_t>(c) * 0xC2B2AE3Du;
  return h ^ (h >> 15);
}

void sort_triple(int& a, int& b, int& c) {
  if (a > b) std::swap(a, b);
  if (b > c) std::swap(b, c);
  if (a > b) std::swap(a, b);
}

}  // namespace

void SmallPassRelease::operator()(SmallPass* pass) const noexcept { delete pass; }

SmallPass* TTRI::SmallPassForLists() {
  if (pass_choice_ != PassChoice::automatic && pass_choice_ != PassChoice::small &&
      pass_choice_ != PassChoice::handover)
    return nullptr;
  int listed = 0;
  for (const vertex_t* v = vert_list; v != nullptr; v = v->next) ++listed;
  if (!small_) small_.reset(new (std::nothrow) SmallPass());
  if (!small_ || !small_->Build(*this, listed)) return nullptr;
  return small_.get();
}

ListGuide* TTRI::SmallGuideForLoading(int count) {
  if (pass_choice_ == PassChoice::automatic && count < SmallPass::kGuidedLoadingFrom)
    return nullptr;
  if (!small_) small_.reset(new (std::nothrow) SmallPass());
  if (!small_) return nullptr;
  return small_->GuideLoading(points, count);
}

// On a map's contours the record the small loading guide handled last
// mostly lies near the next point's place, unless many points share a
// height; the guide then needs no sort of the points.
bool TTRI::SmallGuideLoadsLarge(int64_t count) const {
  return count < SmallPass::kFewLevelGuidedBelow && FewLevelSides(count);
}

bool TTRI::FewLevelSides(int64_t count) const {
  int64_t level = 0;
  for (int64_t i = 0; i + 1 < count; ++i) level += points[i].y == points[i + 1].y ? 1 : 0;
  return level * 16 <= count;
}

ListGuide* SmallPass::GuideLoading(const _point2d* points, int count) {
  try {
    return loading_.Build(points, count) ? &loading_ : nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool SmallPass::Build(const TTRI& t, int listed) {
  const bool forced_handover = t.pass_choice_ == PassChoice::handover;
  lists_only_ = listed < kMirroredFrom && !forced_handover;
  handover_step_ = forced_handover ? 1 + std::max(1, listed / 3) : -1;
  watch_front_ = t.pass_choice_ == PassChoice::automatic && listed >= kWatchedFrom;
  steps_ = 0;
  wide_front_walk_ = WideFrontWalksPerStep(listed) * kWindowSteps;
  window_walked_ = 0;
  if (lists_only_) {
    // Moderate points keep both lists sorted and every formula finite.
    for (const vertex_t* v = t.vert_list; v != nullptr; v = v->next) {
      if (!moderate(*v->pt)) return false;
    }
    points_ = t.points;
    return true;
  }
  try {
    return BuildMirrors(t, listed);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool SmallPass::BuildMirrors(const TTRI& t, int listed) {
  points_ = t.points;
  base_ = nullptr;
  reread_ = false;
  blocker_ = Edge{};
  blocker_sides_.Use(nullptr);
  blocked_last_ = false;
  blocked_by_midpoint_ = false;
  witness_ = Vertex{};
  witness_misses_ = 0;
  witness_of_.clear();
  listed_of_.clear();
  if (!MirrorVertexList(t, static_cast<size_t>(listed))) return false;
  retired_ends_from_ = -std::numeric_limits<double>::infinity();
  if (!MirrorEdgeList(t)) return false;
  crossings_.resize(edges_.size() + 2);

  size_t records = 0;
  for (const k5_TRIANGLE* r = t.tri_list; r != nullptr; r = r->next) ++records;
  size_t slots = 16;
  while (slots < 2 * (records + vertices_.size())) slots *= 2;
  triangles_.assign(slots, Triple{-1, 0, 0});
  triangle_count_ = 0;
  for (const k5_TRIANGLE* r = t.tri_list; r != nullptr; r = r->next) {
    if (r->a != r->b && r->b != r->c && r->a != r->c) RememberTriangle(r->a, r->b, r->c);
  }
  return true;
}

// Reads the edge list into its mirror and the live edges into theirs, each
// filled from its end as the list is walked from the head: sorted by the
// lower end, each edge upwards, every end moderate. Resizing keeps the
// entries of an earlier call, each overwritten here, so a steady state
// clears nothing.
bool SmallPass::MirrorEdgeList(const TTRI& t) {
  size_t count = 0;
  for (const edge_t* e = t.edge_list; e != nullptr; e = e->next) ++count;
  edges_.resize(count);
  live_.resize(count);
  Edge* mirrored = edges_.data() + count;
  LiveEdge* live = live_.data() + count;
  const edge_t* before = nullptr;
  for (edge_t* e = t.edge_list; e != nullptr; before = e, e = e->next) {
    if (!moderate(*e->p0) || !moderate(*e->p1) || e->p0->y > e->p1->y) return false;
    if (before != nullptr && e->p0->y < before->p0->y) return false;
    *--mirrored = MirrorOf(e);
    if (e->refs == 1) *--live = {mirrored->x0, mirrored->y0, mirrored->x1, mirrored->y1, e};
  }
  // The live edges lie at the array's end; retired ones leave a gap in front.
  live_.erase(live_.begin(), live_.begin() + (live - live_.data()));
  return true;
}

// Reads the vertex list of `count` records into its mirror, filled from its
// end: sorted by y, every point moderate.
bool SmallPass::MirrorVertexList(const TTRI& t, size_t count) {
  vertices_.resize(count);
  Vertex* mirrored = vertices_.data() + count;
  int max_index = 0;
  const vertex_t* before = nullptr;
  for (vertex_t* v = t.vert_list; v != nullptr; before = v, v = v->next) {
    if (!moderate(*v->pt) || v->index < 0) return false;
    if (before != nullptr && v->pt->y < before->pt->y) return false;
    *--mirrored = {v->pt->x, v->pt->y, v->index, v};
    max_index = std::max(max_index, v->index);
  }
  // Where two records share an index, only one of them is taken as listed,
  // and a witness of the other is not trusted. Never shorter than before in
  // a sweep: a witness found earlier may have a higher index than any
  // listed now.
  listed_of_.assign(std::max(listed_of_.size(), static_cast<size_t>(max_index) + 1), nullptr);
  for (const Vertex& v : vertices_) listed_of_[static_cast<size_t>(v.index)] = v.rec;
  if (witness_of_.size() < listed_of_.size()) witness_of_.resize(listed_of_.size());
  lost_ = false;
  return true;
}

// After a change the mirror could not follow: back links may be stale from
// now on, and a record listed anew may share its index with another.
bool SmallPass::RereadVertexList(const TTRI& t) {
  reread_ = true;
  size_t count = 0;
  for (const vertex_t* v = t.vert_list; v != nullptr; v = v->next) ++count;
  return MirrorVertexList(t, count);
}

int SmallPass::Sweep(TTRI& t, unsigned int* out_count) {
  if (lists_only_) return SweepLists(t, out_count);
  // The list functions are guided only while this pass sweeps.
  t.guide_ = this;
  if (ListMirrorByIndex(t)) t.by_index_ = TTRI::ByIndex::sweeping;
  // Only the sweep on the lists asks the joining edges' slots.
  t.joining_unique_ = false;
  int code = kHandOver;
  try {
    code = SweepMirrored(t, out_count);
  } catch (const std::bad_alloc&) {
    // Memory is asked for only where no step is half done.
    code = kHandOver;
  }
  t.by_index_ = TTRI::ByIndex::off;
  t.guide_ = nullptr;
  base_ = nullptr;
  if (code == kToIndexed) return taking_over_->Sweep(t, out_count);
  if (code != kHandOver) return code;
  return t.SweepLiteral(out_count);
}

// Between steps the lowest live edge is the one to work on and its
// candidate walk starts at the head, which is where the literal pass
// goes on from when the mirrors cannot, and where the indexed pass takes
// over on a wide front.
int SmallPass::SweepMirrored(TTRI& t, unsigned int* out_count) {
  int slot = LowestLiveFrom(static_cast<int>(edges_.size()) - 1);
  while (slot >= 0) {
    if (HandOverDue() && TakenOver(t)) return kToIndexed;
    // Room for the step's two edges, taken before anything is done.
    if (edges_.capacity() < edges_.size() + 2) edges_.reserve(2 * edges_.size() + 2);
    if (live_.capacity() < live_.size() + 2) live_.reserve(2 * live_.size() + 2);
    if (crossings_.size() < edges_.size() + 2) crossings_.resize(2 * edges_.size() + 2);
    const Edge base = edges_[static_cast<size_t>(slot)];
    edge_t* e = base.rec;
    const int i0 = base.i0;
    const int i1 = base.i1;
    vertex_t* accepted = nullptr;
    // The walk counts its entries from the head, and one more when it
    // ends without a candidate.
    const Vertex* const first = vertices_.data();
    const Vertex* const end = first + vertices_.size();
    const Vertex* v = end;
    while (v != first) {
      --v;
      const int w = v->index;
      if (v->rec->refs == 0 || w == i0 || w == i1) continue;
      // Until a candidate is accepted the step changes nothing in the
      // lists, so a front found wide in the middle of the walk can be
      // handed over as at the step's start; asked every kWalkChecked
      // entries of the walk.
      const std::ptrdiff_t walked = end - v;
      if (walked % kWalkChecked == 0 && HandOverInWalk(static_cast<uint64_t>(walked)) &&
          TakenOver(t))
        return kToIndexed;
      t.cand[0] = e->p0;
      t.cand[1] = e->p1;
      t.cand[2] = v->rec->pt;
      if (!CandidateFits(t, base, static_cast<size_t>(slot), *v)) continue;
      accepted = v->rec;
      break;
    }
    Walked(end - v + (accepted == nullptr ? 1 : 0), false);

    if (accepted == nullptr) {
      // Retiring e unlinks no edge, so the walk goes on below its slot.
      t.RemoveE(e, false);
      Retired(base);
      if (lost_ && !RereadVertexList(t)) return kHandOver;
      slot = LowestLiveFrom(slot - 1);
      continue;
    }

    const int w = accepted->index;
    base_ = e;
    base_slot_ = static_cast<size_t>(slot);
    live_from_ = base_slot_;
    if (!InsertMirrored(t, i0, w)) return K5_OUT_OF_MEMORY;
    if (!InsertMirrored(t, i1, w)) return K5_OUT_OF_MEMORY;
    base_ = nullptr;
    t.RemoveE(e, false);
    Retired(base);
    if (t.NewT(i0, i1, w) == nullptr) return K5_OUT_OF_MEMORY;
    slot = UnlinkRetiredBelow(t, points_[i0].y);
    if (lost_ && !RereadVertexList(t)) return kHandOver;
    if (i0 != i1) RememberTriangle(i0, i1, w);
  }
  *out_count = static_cast<unsigned int>(t.tri_count);
  return K5_OK;
}

// Forced inline in the walk, as are RefusedByLast, the first question each
// candidate is asked and on the maps the last for four in ten, and the
// crossing walks: as calls their entries and exits cost more than most
// candidates' questions.
[[gnu::always_inline]] inline bool SmallPass::CandidateFits(TTRI& t, const Edge& base,
                                                            size_t base_slot, const Vertex& v) {
  const int i0 = base.i0;
  const int i1 = base.i1;
  const int w = v.index;
  if (RefusedByLast(i0, i1, w, t.cand)) return false;
  if (!ScanlineInside(i0, i1, w)) return false;
  if (VertexInside(i0, i1, w, t.cand)) return false;
  if (SideBlocked(t, i0, w, i1, base_slot)) return false;
  if (SideBlocked(t, i1, w, i0, base_slot)) return false;
  if (i0 == i1) return !t.IsT(i0, i1, w);
  return !TriangleMade(i0, i1, w);
}

// Each of the two refuses the candidate only where a literal test would:
// the kind that refused last is asked first.
[[gnu::always_inline]] inline bool SmallPass::RefusedByLast(int i0, int i1, int w,
                                                            const _point2d* const* cand) {
  // Until one is found, as on a convex polygon, neither kind is remembered.
  if (witness_.rec == nullptr && blocker_.rec == nullptr) return false;
  const auto witnessed = [&] {
    const Vertex& mine = witness_of_[static_cast<size_t>(w)];
    if (!WitnessInside(witness_, i0, i1, w, cand) &&
        (mine.rec == witness_.rec || !WitnessInside(mine, i0, i1, w, cand)))
      return false;
    blocked_last_ = false;
    witness_misses_ = 0;
    return true;
  };
  if (!blocked_last_) {
    if (witnessed()) return true;
    if (!LastBlockerCrosses(i0, i1, w)) return false;
    blocked_last_ = true;
    return true;
  }
  if (LastBlockerCrosses(i0, i1, w)) return true;
  // Behind the edge the vertices refuse now and then on a grid of holes,
  // and seldom on a map, where they have mostly been unlinked since.
  if (witness_misses_ < kWitnessMisses) {
    if (witnessed()) return true;
    ++witness_misses_;
  }
  // A block by a midpoint, or by a touch, depends on the whole triangle:
  // worth asking while the edge refuses candidate after candidate, and no
  // longer once it has let one through.
  if (!blocked_by_midpoint_) return false;
  blocked_by_midpoint_ = LastBlockerBlocks(i0, i1, w, cand);
  return blocked_by_midpoint_;
}

// A listed edge crossing a side inside both makes IsIntersectE true for any
// third corner: a touching contact or a shared end blocks only by a
// midpoint inside the triangle, which is left to the walk.
[[gnu::always_inline]] inline bool SmallPass::LastBlockerCrosses(int i0, int i1, int w) {
  return blocker_.rec != nullptr && blocker_sides_.CrossesEitherSide(points_, i0, i1, w);
}

// IsIntersectE's table on the remembered edge, for either side the walk
// would meet it on (it starts no higher than the side's top): the walk
// answers yes there unless it has before.
bool SmallPass::LastBlockerBlocks(int i0, int i1, int w, const _point2d* const* cand) const {
  const Edge& e = blocker_;
  if (e.rec == nullptr) return false;
  const SideQuery a = side_query(points_, i0, w, i1);
  const SideQuery b = side_query(points_, i1, w, i0);
  const Heights h = heights_of(cand);
  const _point2d p0{e.x0, e.y0};
  const _point2d p1{e.x1, e.y1};
  return (!(e.y0 > a.yhi) && edge_blocks(e.i0, e.i1, p0, p1, e.xmin, e.xmax, a, cand, h)) ||
         (!(e.y0 > b.yhi) && edge_blocks(e.i0, e.i1, p0, p1, e.xmin, e.xmax, b, cand, h));
}

// The containment walk's conditions on a remembered vertex that is
// certainly listed: the walk reaches it (the vertices before it lie no
// higher, so not above the box) unless it answers yes before, and answers
// yes there.
bool SmallPass::WitnessInside(const Vertex& t, int i0, int i1, int w,
                              const _point2d* const* cand) const {
  if (t.rec == nullptr || listed_of_[static_cast<size_t>(t.index)] != t.rec) return false;
  if (t.rec->refs == 0) return false;
  if (t.index == i0 || t.index == i1 || t.index == w) return false;
  const ContainmentBox box = containment_box(points_[i0], points_[i1], points_[w]);
  if (!(t.y <= box.ymax) || !(t.y >= box.ymin)) return false;
  if (!(box.xmin < t.x && t.x < box.xmax)) return false;
  return inside_candidate(cand, heights_of(cand), t.x, t.y) != 0;
}

// ScanCheck: the live edges crossing the scanline are those whose lower end
// lies below it and upper end at or above it, all before the first live
// edge starting at or above it, where the literal walk ends (the edges
// after it start no lower); the answer is whether some crossing lies at or
// right of xt and the distinct crossings at or left of it are odd.
bool SmallPass::ScanlineInside(int i, int j, int k) {
  double ys = 0;
  double xt = 0;
  if (!scanline_point(points_[i], points_[j], points_[k], ys, xt)) return false;

  bool at_or_right = false;
  size_t left = 0;
  double* crossings = crossings_.data();
  const LiveEdge* const end = live_.data() + live_.size();
  const LiveEdge* entry = end;
  while (entry != live_.data()) {
    const LiveEdge& e = *--entry;
    if (e.y0 >= ys) break;
    if (!(e.y1 >= ys)) continue;
    const double xe = (e.x1 - e.x0) * (ys - e.y0) / (e.y1 - e.y0) + e.x0;
    if (xe >= xt) at_or_right = true;
    if (!(xe > xt)) crossings[left++] = xe;
  }
  return Walked(end - entry, at_or_right) && odd_distinct(crossings, left);
}

// The vertex containment test: the walk ends at the first vertex above the
// box, the list ascending by y.
bool SmallPass::VertexInside(int i0, int i1, int w, const _point2d* const* cand) {
  const ContainmentBox box = containment_box(points_[i0], points_[i1], points_[w]);
  const Vertex* const end = vertices_.data() + vertices_.size();
  for (const Vertex* entry = end; entry != vertices_.data();) {
    const Vertex& t = *--entry;
    if (!(t.y <= box.ymax)) return Walked(end - entry, false);
    // The walk's conditions, each a pure test, in the order that reads the
    // vertex's record last.
    if (!(t.y >= box.ymin)) continue;
    if (!(box.xmin < t.x && t.x < box.xmax)) continue;
    if (t.index == i0 || t.index == i1 || t.index == w || t.rec->refs == 0) continue;
    // The corners' heights, for pnpoly's shortcut, only for the few vertices
    // that get this far: read before the walk, they cost more than the
    // walk's tests of the box.
    if (inside_candidate(cand, heights_of(cand), t.x, t.y) != 0) {
      witness_ = t;
      witness_misses_ = 0;
      witness_of_[static_cast<size_t>(w)] = t;
      blocked_last_ = false;
      return Walked(end - entry, true);
    }
  }
  return Walked(end - vertices_.data(), false);
}

// IsIntersectE: the walk ends at the first edge starting above the side.
// The entries from the head to the base edge's slot start no higher than the
// base edge's lower end, which is an end of the side or below its other end
// (the base edge runs upwards), so none of them ends the walk and their
// heights are not asked. The base edge itself joins an end of the side to
// the third corner, or is the side, which the table ignores either way: it
// is passed over. Forced inline at both of CandidateFits's calls: the two
// calls' entries and exits cost more than many of the walks.
[[gnu::always_inline]] inline bool SmallPass::SideBlocked(const TTRI& t, int i, int j, int k,
                                                          size_t base_slot) {
  const _point2d& pi = points_[i];
  const _point2d& pj = points_[j];
  double ylo = pi.y;
  double yhi = pj.y;
  if (ylo > yhi) std::swap(ylo, yhi);
  const double sxmin = pi.x < pj.x ? pi.x : pj.x;
  const double sxmax = pi.x < pj.x ? pj.x : pi.x;
  const Heights h = heights_of(t.cand);
  const Edge* const first = edges_.data();
  const Edge* const end = first + edges_.size();
  const Edge* const base = first + base_slot;
  SideContacts contacts(pi, pj);
  // Whether the table blocks the side at e, which is then remembered. Forced
  // inline: as a call from both loops it costs more than the walk saves.
  const auto blocks = [&](const Edge& e) __attribute__((always_inline)) {
    // Ignored by every row of the table: an edge ending below the side, or
    // one whose x range misses the side's, shares no end with it, and as a
    // crossing edge it ends below the side or lines_intersect answers 0.
    if ((e.y1 < ylo) | (e.xmax < sxmin) | (e.xmin > sxmax)) return false;
    bool midpoint = false;
    if (is_one_of(e.i0, i, j)) {
      if (is_one_of(e.i1, i, j) || e.i1 == k) return false;
      midpoint = true;
    } else if (e.i0 == k && is_one_of(e.i1, i, j)) {
      return false;
    } else if (is_one_of(e.i1, i, j)) {
      midpoint = true;
    } else {
      const int contact = contacts.With(e.x0, e.y0, e.x1, e.y1);
      if (contact == 1) return Blocked(e, false);
      midpoint = contact == 2;
    }
    if (!midpoint) return false;
    const double mx = (e.x0 + e.x1) * 0.5;
    const double my = (e.y0 + e.y1) * 0.5;
    return inside_candidate(t.cand, h, mx, my) != 0 && Blocked(e, true);
  };
  const Edge* entry = end;
  while (entry != base + 1) {
    if (blocks(*--entry)) return Walked(end - entry, true);
  }
  entry = base;
  while (entry != first) {
    const Edge& e = *--entry;
    if (e.y0 > yhi) return Walked(end - entry, false);
    if (blocks(e)) return Walked(end - entry, true);
  }
  return Walked(end - first, false);
}

// The crossing half of the edge is made only for a new one: the clean-up
// forgets an edge it unlinks, so a record that blocks again is the same edge.
bool SmallPass::Blocked(const Edge& e, bool by_midpoint) {
  if (e.rec != blocker_.rec) blocker_sides_.Use(e.rec);
  blocker_ = e;
  blocked_by_midpoint_ = by_midpoint;
  blocked_last_ = true;
  return true;
}

// IsT with three distinct indices: only a record of exactly those three
// holds them all.
bool SmallPass::TriangleMade(int a, int b, int c) const {
  sort_triple(a, b, c);
  const size_t mask = triangles_.size() - 1;
  for (size_t h = triple_hash(a, b, c) & mask;; h = (h + 1) & mask) {
    const Triple& slot = triangles_[h];
    if (slot.a < 0) return false;
    if (slot.a == a && slot.b == b && slot.c == c) return true;
  }
}

void SmallPass::RememberTriangle(int a, int b, int c) {
  if (2 * (triangle_count_ + 1) > triangles_.size()) GrowTriangles();
  sort_triple(a, b, c);
  const size_t mask = triangles_.size() - 1;
  for (size_t h = triple_hash(a, b, c) & mask;; h = (h + 1) & mask) {
    Triple& slot = triangles_[h];
    if (slot.a < 0) {
      slot = {a, b, c};
      ++triangle_count_;
      return;
    }
    if (slot.a == a && slot.b == b && slot.c == c) return;
  }
}

// In place, the triples waiting in `moving_`, so that both keep their
// capacity from call to call.
void SmallPass::GrowTriangles() {
  moving_.clear();
  for (const Triple& r : triangles_) {
    if (r.a >= 0) moving_.push_back(r);
  }
  triangles_.assign(triangles_.size() * 2, Triple{-1, 0, 0});
  triangle_count_ = 0;
  for (const Triple& r : moving_) RememberTriangle(r.a, r.b, r.c);
}

uint64_t SmallPass::WideFrontWalksPerStep(int listed) {
  if (listed >= kWideFrontMostFrom) return kWideFrontWalksMost;
  return kWideFrontWalks * static_cast<uint64_t>(listed);
}

// Forced, after its step when the step's walk ended before a check;
// chosen, as soon as the walks of this window of steps have met a wide
// front's worth of entries.
bool SmallPass::HandOverDue() {
  ++steps_;
  if (handover_step_ >= 0 && steps_ > handover_step_) return true;
  if (FrontWide(0)) return true;
  if (steps_ % kWindowSteps == 0) window_walked_ = 0;
  return false;
}

bool SmallPass::TakenOver(TTRI& t) {
  taking_over_ = t.IndexedPassTakingOver(reread_);
  if (taking_over_ != nullptr) return true;
  // The lists break an assumption of the indices: the sweep stays here.
  watch_front_ = false;
  handover_step_ = -1;
  return false;
}

int SmallPass::LowestLiveFrom(int from) const {
  const Edge* const first = edges_.data();
  for (const Edge* entry = first + from + 1; entry != first;) {
    --entry;
    if (entry->rec->refs != 0) return static_cast<int>(entry - first);
  }
  return -1;
}

// The literal clean-up walks from the head to the first edge starting above
// y0 and unlinks the retired edges ending below it, in list order as here;
// they are among the mirror's last entries. Every live edge ends at or
// above y0: those of the step's start start there (the base edge, whose
// lower end y0 is, was the lowest), and the step's new edges end at a
// corner of the base edge or above. So an edge ending below y0 is retired.
// Unlinking moves entries down the array only, so the lowest live edge
// lies at or below the slot no live edge lay above, and is found from
// there; that slot is the answer (-1 when none is live).
int SmallPass::UnlinkRetiredBelow(TTRI& t, double y0) {
  // Otherwise no retired edge ends below y0, and the walk would unlink nothing.
  if (retired_ends_from_ < y0) UnlinkEndingBelow(t, y0);
  return LowestLiveFrom(static_cast<int>(std::min(live_from_ + 1, edges_.size())) - 1);
}

void SmallPass::UnlinkEndingBelow(TTRI& t, double y0) {
  Edge* const first = edges_.data();
  Edge* const end = first + edges_.size();
  Edge* kept = end;
  Edge* entry = end;
  // The retired edges the walk keeps end at or above y0, and those after
  // it start above y0, at or above the entry that stops it.
  double ends_from = std::numeric_limits<double>::infinity();
  for (; entry != first && !(entry[-1].y0 > y0); --entry) {
    const Edge& e = entry[-1];
    if (e.y1 < y0) {
      if (e.rec == blocker_.rec) blocker_.rec = nullptr;
      t.RemoveE(e.rec, true);
      kept = entry - 1;
    } else if (e.y1 < ends_from && e.rec->refs == 0) {
      ends_from = e.y1;
    }
  }
  if (entry != first && entry[-1].y0 < ends_from) ends_from = entry[-1].y0;
  retired_ends_from_ = ends_from;
  // Moves down the entries after the lowest one unlinked that stay listed.
  Edge* to = kept;
  for (const Edge* from = kept; from != end; ++from) {
    if (from->y1 < y0) continue;
    *to++ = *from;
  }
  edges_.resize(static_cast<size_t>(to - first));
}

SmallPass::Edge SmallPass::MirrorOf(edge_t* e) {
  const double x0 = e->p0->x;
  const double x1 = e->p1->x;
  return {x0, e->p0->y, x1, e->p1->y, x0 < x1 ? x0 : x1, x0 < x1 ? x1 : x0, e->i0, e->i1, e};
}

int SmallPass::SlotOfVertex(const vertex_t* v) const {
  for (int s = static_cast<int>(vertices_.size()) - 1; s >= 0; --s) {
    if (vertices_[static_cast<size_t>(s)].rec == v) return s;
  }
  return -1;
}

// The record NewP's walk would find for the index: the listed vertex of
// that index, which is unique while the mirror was never read again, and
// lies at the point's height, so that nothing before it stops the walk.
// While the mirror follows the list, the array by index holds exactly the
// mirror's records.
vertex_t* SmallPass::ListedVertexOf(int index) {
  if (lost_ || reread_) return nullptr;
  const auto i = static_cast<size_t>(index);
  return i < listed_of_.size() ? listed_of_[i] : nullptr;
}

// The mirror's entries from the head up to the first listed edge whose
// lower end is not below y lie below it; the array holds the list reversed,
// so those are its last entries, and this is the number of the others.
// Found from the base edge's slot, near which a step's edges go in (any
// start gives the same answer, the array being sorted).
size_t SmallPass::EdgesNotBelow(double y) const {
  const size_t n = edges_.size();
  size_t at = base_ != nullptr && base_slot_ < n ? base_slot_ : n;
  if (at < n && !(y > edges_[at].y0)) {
    while (at < n && !(y > edges_[at].y0)) ++at;
    return at;
  }
  while (at > 0 && y > edges_[at - 1].y0) --at;
  return at;
}

// The sweep makes a step's edges itself (InsertMirrored); KnowsJoining,
// ListedEdge and EdgeListed answer an InsertE or NewE asked while the pass
// guides the lists, as their walks would, and keep the mirror with them.
//
// InsertE's walk: the first listed edge joining a and b, up to the first
// edge starting above both. A joining edge starts at the lower one's
// height exactly, and the edges before that height neither join them nor
// end the walk, so the walk's answer is the first joining edge among those
// starting there, in list order.
bool SmallPass::KnowsJoining(int a, int b, edge_t*& joining) {
  const double ylow = points_[b].y > points_[a].y ? points_[a].y : points_[b].y;
  joining = RetireJoining(a, b, ylow, EdgesNotBelow(ylow));
  return true;
}

// The first entry joining a and b among those starting at ylow, which lead
// the entries not below it (the first `not_below` of the mirror), retired
// in the mirrors as InsertE retires it; null when none joins them.
[[gnu::always_inline]] inline edge_t* SmallPass::RetireJoining(int a, int b, double ylow,
                                                               size_t not_below) {
  const Edge* const first = edges_.data();
  for (const Edge* e = first + not_below; e != first && e[-1].y0 == ylow;) {
    --e;
    if ((e->i0 == a && e->i1 == b) || (e->i0 == b && e->i1 == a)) {
      Retired(*e);
      return e->rec;
    }
  }
  return nullptr;
}

// A step's InsertE, its answers found on the mirrors once: the joining
// edge and the new edge's place both lie at the lower end's height
// (NewE's lower end is the lower point, on a tie b, as here). The entry
// after the first `at` of the mirror, when there is one, is the listed edge
// in front of that place: listed (the mirror holds exactly the listed edges
// during a step) and below the height, which is what NewInteriorEAfter
// needs; its walk then stops at once. The list functions do the rest, in
// InsertE's order.
bool SmallPass::InsertMirrored(TTRI& t, int a, int b) {
  const double ylow = points_[b].y > points_[a].y ? points_[a].y : points_[b].y;
  const size_t at = EdgesNotBelow(ylow);
  if (edge_t* joining = RetireJoining(a, b, ylow, at)) {
    t.RemoveE(joining, false);
    return true;
  }
  edge_t* const below = at < edges_.size() ? edges_[at].rec : nullptr;
  edge_t* const e = t.NewInteriorEAfter(a, b, below);
  if (e == nullptr) return false;
  MirrorListed(e, at);
  return true;
}

// Within a step the mirror holds exactly the listed edges: the first listed
// edge not below the new edge's lower end is where NewE's walk from the
// head stops, found from there at once.
edge_t* SmallPass::ListedEdge(int lower) {
  if (base_ == nullptr || edges_.empty()) return nullptr;
  const size_t at = EdgesNotBelow(points_[lower].y);
  return edges_[at > 0 ? at - 1 : 0].rec;
}

// Unlinking v sets its predecessor's link past it, or the head when it has
// none: that cuts out exactly v when the predecessor is listed and links to
// v, or v is the head. Anything else is left to a reading of the list.
void SmallPass::Unlinking(const vertex_t* v, const vertex_t* head) {
  const auto index = static_cast<size_t>(v->index);
  if (index < listed_of_.size() && listed_of_[index] == v) listed_of_[index] = nullptr;
  if (lost_) return;
  const vertex_t* before = v->prev;
  const bool clean =
      before == nullptr ? head == v : before->next == v && (!reread_ || SlotOfVertex(before) >= 0);
  const int slot = clean ? SlotOfVertex(v) : -1;
  if (slot < 0) {
    lost_ = true;
    return;
  }
  vertices_.erase(vertices_.begin() + slot);
}

// NewE lists a new edge in front of every edge starting at or above its
// lower end: in the mirror, after them.
void SmallPass::EdgeListed(edge_t* e) { MirrorListed(e, EdgesNotBelow(e->p0->y)); }

// The new edge e goes in after the first `at` entries of the mirror,
// those not below its lower end; the entries below it (a dozen or so) move
// up one slot in a single block.
[[gnu::always_inline]] inline void SmallPass::MirrorListed(edge_t* e, size_t at) {
  const size_t n = edges_.size();
  edges_.emplace_back();
  Edge* const place = edges_.data() + at;
  std::memmove(place + 1, place, (n - at) * sizeof(Edge));
  *place = MirrorOf(e);
  if (at <= base_slot_) ++base_slot_;
  if (at <= live_from_) {
    ++live_from_;
  } else {
    live_from_ = at;
  }
  AddLive(e);
}

// A new edge is live; among equal lower ends the scanline test needs no order.
// Its place lies a few entries from the end; the walk there moves each entry
// it passes up one slot, which costs less than a vector's insertion.
[[gnu::always_inline]] inline void SmallPass::AddLive(edge_t* e) {
  const LiveEdge entry{e->p0->x, e->p0->y, e->p1->x, e->p1->y, e};
  // A slot at the end, left as it is: the walk writes it.
  live_.emplace_back();
  LiveEdge* at = live_.data() + live_.size() - 1;
  for (; at != live_.data() && entry.y0 > at[-1].y0; --at) *at = at[-1];
  *at = entry;
}

// The pass retires the edge of this entry (InsertE retires a joining edge).
void SmallPass::Retired(const Edge& e) {
  if (e.y1 < retired_ends_from_) retired_ends_from_ = e.y1;
  RetireLive(e.rec);
}

// Retiring an edge already retired changes nothing here. The entry lies a
// few from the end; those after it move down one each.
[[gnu::always_inline]] inline void SmallPass::RetireLive(const edge_t* e) {
  LiveEdge* const end = live_.data() + live_.size();
  for (LiveEdge* at = end; at != live_.data();) {
    if ((--at)->rec != e) continue;
    for (; at + 1 != end; ++at) *at = at[1];
    live_.pop_back();
    return;
  }
}

// SweepLiteral, step for step, its tests in the forms the mirrored sweep
// asks them in, on the lists' own walks; NewP takes a listed record by its
// index until a record is listed anew.
int SmallPass::SweepLists(TTRI& t, unsigned int* out_count) {
  if (t.loaded_by_index_ || ListByIndex(t)) t.by_index_ = TTRI::ByIndex::sweeping;
  ClearCorners(t);
  if (!t.joined_known_) NoteJoined(t);
  // Both lists are sorted (Build checked the points), so InsertE's walk
  // reaches the one listed edge of its pair.
  t.joining_known_ = t.joined_known_ && t.joining_unique_;
  const int code = StepLists(t, out_count);
  t.by_index_ = TTRI::ByIndex::off;
  t.joined_known_ = false;
  t.joining_unique_ = false;
  t.joining_known_ = false;
  return code;
}

// NewP's array by index, as the mirror holds it when the sweep begins, so
// that NewP takes a listed record from it inline instead of asking the
// guide (whose answer it is) until a record is listed anew; false when the
// memory cannot be had.
bool SmallPass::ListMirrorByIndex(TTRI& t) const {
  const size_t count = listed_of_.size();
  if (t.listed_by_index_.size() < count) {
    try {
      t.listed_by_index_.resize(count);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  std::copy(listed_of_.begin(), listed_of_.end(), t.listed_by_index_.begin());
  t.by_index_count_ = static_cast<uint32_t>(count);
  return true;
}

// The records of the lists as loaded, by index, for a polygon that loaded
// guided; false when an index is below 0 or the memory cannot be had.
bool SmallPass::ListByIndex(TTRI& t) {
  int max_index = -1;
  for (const vertex_t* v = t.vert_list; v != nullptr; v = v->next) {
    if (v->index < 0) return false;
    max_index = std::max(max_index, v->index);
  }
  if (!t.ClearListedByIndex(static_cast<size_t>(max_index) + 1)) return false;
  for (vertex_t* v = t.vert_list; v != nullptr; v = v->next) {
    t.listed_by_index_[static_cast<size_t>(v->index)] = v;
  }
  return true;
}

// The sweep starts with no triangle recorded (the list is emptied as the
// call begins, and only the sweep records one), so an index that is no
// corner of a triangle made since is in no record, and IsT is false for
// any triple holding it. An index is a corner while its entry holds this
// sweep's stamp; indices the array does not cover count as corners.
void SmallPass::ClearCorners(const TTRI& t) {
  corners_size_ = 0;
  if (t.by_index_ != TTRI::ByIndex::sweeping || t.tri_list != nullptr) return;
  try {
    if (corner_.size() < t.by_index_count_) corner_.resize(t.by_index_count_, 0);
  } catch (const std::bad_alloc&) {
    return;
  }
  if (++corner_stamp_ == 0) {
    std::fill(corner_.begin(), corner_.end(), 0u);
    corner_stamp_ = 1;
  }
  corners_size_ = t.by_index_count_;
}

// The pairs the listed edges join, when every listed index is below
// TTRI::kJoinedBelow (and so, as loading unlinks no vertex, every edge's
// end); otherwise InsertE walks as it would.
void SmallPass::NoteJoined(TTRI& t) {
  uint32_t rows = 0;
  for (const vertex_t* v = t.vert_list; v != nullptr; v = v->next) {
    const auto index = static_cast<uint32_t>(v->index);
    if (index >= TTRI::kJoinedBelow) return;
    rows = std::max(rows, index + 1);
  }
  std::fill_n(t.joined_, rows, uint64_t{0});
  t.joined_rows_ = rows;
  t.joined_known_ = true;
  t.joining_unique_ = t.MakeJoiningSlots();
  for (edge_t* e = t.edge_list; e != nullptr; e = e->next) t.NoteJoining(e->i0, e->i1, e);
}

bool SmallPass::MayBeMade(int a, int b, int c) const {
  const auto no_corner = [this](int i) {
    return static_cast<uint32_t>(i) < corners_size_ &&
           corner_[static_cast<uint32_t>(i)] != corner_stamp_;
  };
  return !no_corner(a) && !no_corner(b) && !no_corner(c);
}

void SmallPass::NoteCorners(int a, int b, int c) {
  for (int i : {a, b, c}) {
    if (static_cast<uint32_t>(i) < corners_size_) corner_[static_cast<uint32_t>(i)] = corner_stamp_;
  }
}

int SmallPass::StepLists(TTRI& t, unsigned int* out_count) {
  // No retired listed edge ends below this height. A step retires only its
  // base edge and edges joining one of its ends to the candidate, each
  // ending at or above the base edge's lower end; the clean-up leaves none
  // ending below its height.
  double retired_ends_from = -std::numeric_limits<double>::infinity();
  // The base edge is the first live edge from the head at every step: the
  // clean-up gives that one, and a base edge retired without a triangle
  // (its count of 1 falls to 0) passes the role to the next live edge. So
  // every edge in front of it is retired, which the scanline test passes over.
  edge_t* e = first_live(t.edge_list);
  while (e != nullptr) {
    const int i0 = e->i0;
    const int i1 = e->i1;
    const double y0 = points_[i0].y;
    // Whether a retired edge may end below y0, for the clean-up to unlink.
    const bool retired_below = retired_ends_from < y0;
    if (!retired_below) retired_ends_from = y0;
    vertex_t* accepted = nullptr;
    for (vertex_t* v = t.vert_list; v != nullptr; v = v->next) {
      const int w = v->index;
      if (v->refs == 0 || w == i0 || w == i1) continue;
      t.cand[0] = e->p0;
      t.cand[1] = e->p1;
      t.cand[2] = v->pt;
      if (!ListedScanInside(t, e, i0, i1, w)) continue;
      if (ListedVertexInside(t, i0, i1, w)) continue;
      if (ListedSidesBlocked(t, i0, i1, w)) continue;
      if (MayBeMade(i0, i1, w) && t.IsT(i0, i1, w)) continue;
      accepted = v;
      break;
    }

    if (accepted == nullptr) {
      t.RemoveE(e, false);
      e = first_live(e->next);
      continue;
    }

    const int w = accepted->index;
    if (!t.InsertE(i0, w)) return K5_OUT_OF_MEMORY;
    // The base edge is still listed; when it starts below both i1 and w,
    // NewE's walk for their edge passes it.
    const bool above_base = y0 < points_[i1].y && y0 < points_[w].y;
    if (!(above_base ? t.InsertEAbove(i1, w, e) : t.InsertE(i1, w))) return K5_OUT_OF_MEMORY;
    t.RemoveE(e, false);
    if (t.NewT(i0, i1, w) == nullptr) return K5_OUT_OF_MEMORY;
    NoteCorners(i0, i1, w);
    if (retired_below) {
      e = UnlinkRetiredBelowLists(t, y0);
      retired_ends_from = y0;
    } else {
      // The clean-up would unlink nothing; the lowest live edge is the first.
      e = first_live(t.edge_list);
    }
  }
  *out_count = static_cast<unsigned int>(t.tri_count);
  return K5_OK;
}

// The literal clean-up, in its order, and the lowest live edge after it,
// which the clean-up's walk meets first when one starts at or below y0: it
// unlinks retired edges only, so the live ones keep their order, and the
// edges it passes before the first live one are retired. Otherwise every
// edge up to where the walk stops is retired, and the lowest live edge lies
// beyond.
edge_t* SmallPass::UnlinkRetiredBelowLists(TTRI& t, double y0) {
  edge_t* lowest_live = nullptr;
  edge_t* e = t.edge_list;
  while (e != nullptr && !(e->p0->y > y0)) {
    edge_t* next = e->next;
    if (e->refs != 0) {
      if (lowest_live == nullptr) lowest_live = e;
    } else if (e->p1->y < y0) {
      t.RemoveE(e, true);
    }
    e = next;
  }
  return lowest_live != nullptr ? lowest_live : first_live(e);
}

// ScanCheck's answer, as ScanlineInside gives it, from the live edges the
// literal walk takes, walking from `from`, before which every edge is
// retired; the literal test itself when they outnumber the scratch.
bool SmallPass::ListedScanInside(TTRI& t, const edge_t* from, int i, int j, int k) {
  double ys = 0;
  double xt = 0;
  if (!scanline_point(points_[i], points_[j], points_[k], ys, xt)) return false;

  constexpr size_t kScratch = 2 * kMirroredFrom;
  double crossings[kScratch];
  bool at_or_right = false;
  size_t left = 0;
  for (const edge_t* e = from; e != nullptr; e = e->next) {
    const _point2d& p0 = *e->p0;
    const _point2d& p1 = *e->p1;
    if (!(p1.y >= ys)) continue;
    if (e->refs != 1) continue;
    if (p0.y >= ys) break;
    const double xe = (p1.x - p0.x) * (ys - p0.y) / (p1.y - p0.y) + p0.x;
    if (xe >= xt) at_or_right = true;
    if (xe > xt) continue;
    if (left == kScratch) return t.ScanCheck(i, j, k);
    crossings[left++] = xe;
  }
  return at_or_right && odd_distinct(crossings, left);
}

// VertexInsideCandidate, with pnpoly's shortcut on the corners' heights.
bool SmallPass::ListedVertexInside(const TTRI& t, int i0, int i1, int w) const {
  const ContainmentBox box = containment_box(points_[i0], points_[i1], points_[w]);
  const Heights h = heights_of(t.cand);
  for (const vertex_t* v = t.vert_list; v != nullptr; v = v->next) {
    const double tx = v->pt->x;
    const double ty = v->pt->y;
    if (!(ty <= box.ymax)) return false;
    if (v->index == i0 || v->index == i1 || v->index == w || v->refs == 0) continue;
    if (!(ty >= box.ymin)) continue;
    if (!(box.xmin < tx && tx < box.xmax)) continue;
    if (inside_candidate(t.cand, h, tx, ty) != 0) return true;
  }
  return false;
}

// Both new sides' IsIntersectE in one walk of the list, each with
// SideBlocked's filter in front of the table: each walk would end at the
// first edge starting above its side, and blocks when one edge blocks it.
bool SmallPass::ListedSidesBlocked(const TTRI& t, int i0, int i1, int w) const {
  const SideQuery a = side_query(points_, i0, w, i1);
  const SideQuery b = side_query(points_, i1, w, i0);
  const double yend = a.yhi > b.yhi ? a.yhi : b.yhi;
  // The corners' heights, both sides holding w.
  const Heights h{a.ylo < b.ylo ? a.ylo : b.ylo, yend};
  for (const edge_t* e = t.edge_list; e != nullptr; e = e->next) {
    const _point2d& p0 = *e->p0;
    const _point2d& p1 = *e->p1;
    if (p0.y > yend) return false;
    // Ending below both sides, it is passed over by both filters.
    if (p1.y < a.ylo && p1.y < b.ylo) continue;
    const double xmin = p0.x < p1.x ? p0.x : p1.x;
    const double xmax = p0.x < p1.x ? p1.x : p0.x;
    if (!(p0.y > a.yhi) && edge_blocks(e->i0, e->i1, p0, p1, xmin, xmax, a, t.cand, h)) return true;
    if (!(p0.y > b.yhi) && edge_blocks(e->i0, e->i1, p0, p1, xmin, xmax, b, t.cand, h)) return true;
  }
  return false;
}
