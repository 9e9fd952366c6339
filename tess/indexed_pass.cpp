// The indexed advancing-front pass and the choice between it and the
// literal one. The sweep below is the literal sweep step for step; only the
// tests of a candidate are answered differently.
#include "tess/indexed_pass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "tess/ttri.h"

namespace {

// On a wide front the walk waits on each record and its point: the next
// ones are asked for while this candidate is tested.
[[gnu::always_inline]] inline void prefetch_next(const vertex_t* v) {
  if (const vertex_t* n = v->next) {
    __builtin_prefetch(n->pt);
    __builtin_prefetch(n->next);
  }
}

// Coordinates up to this size keep every product and quotient of the tests
// finite, and the containment box within single precision; coordinates
// other than 0 from the least size up keep them clear of underflow, so
// that the indices can bound pnpoly's rounding.
constexpr double kCoordinateLimit = 0x1p100;
constexpr double kCoordinateLeast = 0x1p-400;

bool moderate(double v) {
  const double a = std::fabs(v);
  return a <= kCoordinateLimit && (a == 0 || a >= kCoordinateLeast);
}

bool moderate(const _point2d& p) { return moderate(p.x) && moderate(p.y); }

}  // namespace

PassChoice pass_choice_from_environment() {
  const char* value = std::getenv("POLYTESS_PASS");
  if (value == nullptr) return PassChoice::automatic;
  if (std::strcmp(value, "literal") == 0) return PassChoice::literal;
  if (std::strcmp(value, "indexed") == 0) return PassChoice::indexed;
  if (std::strcmp(value, "small") == 0) return PassChoice::small;
  if (std::strcmp(value, "handover") == 0) return PassChoice::handover;
  return PassChoice::automatic;
}

void IndexedPassRelease::operator()(IndexedPass* pass) const noexcept { delete pass; }

IndexedPass* TTRI::IndexedPassForLists() {
  if (indexed_) indexed_->ForgetCounters();
  // When the choice is automatic, the small polygons' pass starts every
  // sweep and hands a wide front over to this one.
  if (pass_choice_ != PassChoice::indexed) return nullptr;
  if (!indexed_) indexed_.reset(new (std::nothrow) IndexedPass());
  if (!indexed_ || !indexed_->Build(*this)) return nullptr;
  return indexed_.get();
}

IndexedPass* TTRI::IndexedPassTakingOver(bool listed_anew) {
  if (!indexed_) indexed_.reset(new (std::nothrow) IndexedPass());
  if (!indexed_ || !indexed_->Build(*this)) return nullptr;
  indexed_->TakingOver(*this, listed_anew);
  return indexed_.get();
}

ListGuide* TTRI::GuideForLoading(const unsigned int* counts, unsigned int holes) {
  if (pass_choice_ == PassChoice::literal) return nullptr;
  const int64_t count = PointsLoaded(counts, holes);
  if (count > INT32_MAX) return nullptr;
  const bool by_size = pass_choice_ == PassChoice::automatic ||
                       pass_choice_ == PassChoice::small || pass_choice_ == PassChoice::handover;
  // The small loading guide walks from the record it found last, which on
  // larger contours can lie far from the next point's place.
  if (by_size && (count < IndexedPass::kGuidedLoadingFrom || SmallGuideLoadsLarge(count))) {
    return SmallGuideForLoading(static_cast<int>(count));
  }
  if (!indexed_) indexed_.reset(new (std::nothrow) IndexedPass());
  if (!indexed_) return nullptr;
  return indexed_->GuideLoading(points, static_cast<int>(count));
}

ListGuide* IndexedPass::GuideLoading(const _point2d* points, int count) {
  try {
    return loading_.Build(points, count) ? &loading_ : nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool IndexedPass::Build(const TTRI& t) {
  try {
    return BuildIndices(t);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool IndexedPass::BuildIndices(const TTRI& t) {
  // The vertex list: sorted, moderate, every listed vertex counted above 0.
  int count = 0;
  int max_index = 0;
  double xlo = 0, xhi = 0, ylo = 0, yhi = 0;
  for (const vertex_t* v = t.vert_list; v != nullptr; v = v->next) {
    const _point2d& p = *v->pt;
    if (!moderate(p) || v->refs <= 0 || v->index < 0) return false;
    if (v->index > max_index) max_index = v->index;
    if (count == 0) {
      xlo = xhi = p.x;
      ylo = yhi = p.y;
    } else {
      if (p.y < yhi) return false;
      if (p.x < xlo) xlo = p.x;
      if (p.x > xhi) xhi = p.x;
      yhi = p.y;
    }
    ++count;
  }
  if (count == 0) return false;

  // The edge list: sorted by the lower end, each edge upwards, every end
  // moderate. Taking over a sweep, the listed edges can reach vertices that
  // have left the list, and an edge made later can list one of them anew:
  // the tables by index and the grids' extent cover every listed edge's ends.
  int listed = 0;
  int live = 0;
  double span_sum = 0;
  const edge_t* before = nullptr;
  for (const edge_t* e = t.edge_list; e != nullptr; before = e, e = e->next) {
    if (!moderate(*e->p0) || !moderate(*e->p1) || e->p0->y > e->p1->y) return false;
    if (before != nullptr && e->p0->y < before->p0->y) return false;
    ++listed;
    if (e->refs == 1) {
      ++live;
      span_sum += e->p1->y - e->p0->y;
    }
    for (const _point2d* p : {e->p0, e->p1}) {
      xlo = std::min(xlo, p->x);
      xhi = std::max(xhi, p->x);
      ylo = std::min(ylo, p->y);
      yhi = std::max(yhi, p->y);
    }
    max_index = std::max({max_index, e->i0, e->i1});
  }

  // At most one listed edge joins two indices (a contour side cancels its
  // copy, InsertE makes an edge only where none joins), so InsertE's walk
  // finds that one; the pairs' index answers it, and a list without that
  // property goes to the literal pass.
  max_index_ = max_index;
  pairs_.Clear(static_cast<size_t>(listed) + 2);
  for (edge_t* e = t.edge_list; e != nullptr; e = e->next) {
    if (!pairs_.Add(e)) return false;
  }

  // A forced indexed pass (the differential tests) has the grid answer
  // every crossing test, the slabs order edges and the crossed cells (of
  // about one vertex) answer, from the start, at any size.
  forced_ = t.pass_choice_ == PassChoice::indexed || t.pass_choice_ == PassChoice::handover;
  vertices_.Build(t.vert_list, count, max_index, xlo, xhi, ylo, yhi);
  live_edges_.Build(t.edge_list, ylo, yhi, live, span_sum, forced_);
  listed_by_height_.Build(t.edge_list, listed, forced_);
  crossed_cells_.Build(count, xlo, xhi, ylo, yhi, forced_ ? 1 : CrossedCells::kVerticesPerCell);
  // Every record a walk can meet has the point of an index up to
  // max_index; the bands' boxes need each of them admitted.
  if (std::all_of(t.points, t.points + max_index + 1,
                  [](const _point2d& p) { return moderate(p); })) {
    crossed_cells_.BuildBands(t.points, max_index, count,
                              forced_ ? 1 : CrossedCells::kVerticesPerBand);
  } else {
    crossed_cells_.NoBands();
  }
  cells_after_ = forced_ ? 0 : kCellsAfterRefusals;
  xlo_ = xlo;
  xhi_ = xhi;
  ylo_ = ylo;
  yhi_ = yhi;
  walks_ = 0;
  walked_ = 0;
  listed_at_start_ = static_cast<uint64_t>(listed);
  edge_grid_ = forced_;
  if (edge_grid_) listed_edges_.Build(t.edge_list, listed, xlo, xhi, ylo, yhi, true);
  apart_walks_ = forced_ && StartApartWalks(t, listed);
  triangles_.Clear(static_cast<size_t>(count));
  for (const k5_TRIANGLE* r = t.tri_list; r != nullptr; r = r->next)
    triangles_.Add(r->a, r->b, r->c);
  witnesses_.Clear(max_index);
  blockers_.Clear();
  last_blocker_.Use(nullptr);
  blocked_last_ = false;
  cells_stale_ = true;
  refusals_ = 0;
  base_ = nullptr;
  relinked_ = false;
  counters_ = PassCounters{};
  return true;
}

int IndexedPass::Sweep(TTRI& t, unsigned int* out_count) {
  // The list functions are guided only while this pass sweeps.
  t.guide_ = this;
  points_ = t.points;
  try {
    const int code = SweepIndexed(t, out_count);
    t.guide_ = nullptr;
    return code;
  } catch (const std::bad_alloc&) {
    t.guide_ = nullptr;
    // Memory runs short only while a candidate is examined or after a
    // triangle is fully made; either way the lowest live edge is the one to
    // work on and its candidate walk starts at the head, as the literal
    // pass would go on from here.
    counters_.handovers = 1;
    return t.SweepLiteral(out_count);
  }
}

// The literal test conditions, cheapest and most selective first: a
// remembered inside vertex or blocking edge (whichever kind refused the
// last candidate first: a base edge's candidates are mostly refused by the
// same one), the scanline, the grid, the recorded triangles, then the
// crossing walks.
bool IndexedPass::CandidateFits(TTRI& t, const edge_t* e, const vertex_t* v) {
  const int i0 = e->i0;
  const int i1 = e->i1;
  const int w = v->index;
  ++counters_.candidates;
  const ContainmentBox box = containment_box(*e->p0, *e->p1, *v->pt);
  const auto witnessed = [&] {
    if (!witnesses_.AnyInside(vertices_, box, i0, i1, w, t.cand)) return false;
    ++counters_.witness_hits;
    blocked_last_ = false;
    return true;
  };
  // The sides are made only once an inside vertex has not refused it.
  const bool edge_first = blocked_last_;
  if (!edge_first && witnessed()) return false;
  const CandidateSide first = candidate_side(t, i0, w, i1);
  const CandidateSide second = candidate_side(t, i1, w, i0);
  const auto blocked = [&] {
    if (!blockers_.AnyBlocks(first, second, t.cand)) return false;
    ++counters_.blocker_hits;
    blocked_last_ = true;
    return true;
  };
  if (blocked() || (edge_first && witnessed())) return false;

  ++counters_.scan_tests;
  if (!ScanlineInside(t, i0, i1, w)) return false;

  ++counters_.containment_tests;
  if (const vertex_t* inside = vertices_.FindInside(box, i0, i1, w, t.cand, counters_)) {
    witnesses_.Remember(w, inside);
    return false;
  }

  // Few candidates are made triangles, and the sets are large: a look-up
  // misses the cache where the slabs and the grid mostly do not.
  const TriangleSets::Answer made = triangles_.Holds(i0, i1, w, t.tri_list);
  if (made == TriangleSets::Answer::present) {
    ++counters_.duplicates;
    return false;
  }

  ++counters_.crossing_tests;
  // Forced (the differential tests), the grid, the array by height and the
  // walks apart take the crossing tests in turn, so that each meets every
  // kind of polygon.
  const uint64_t turn = forced_ ? counters_.crossing_tests % 3 : 0;
  const bool grid = edge_grid_ && !(forced_ && turn != 1);
  const bool apart = apart_walks_ && !(forced_ && turn != 2);
  for (const CandidateSide& side : {first, second}) {
    const edge_t* blocking = nullptr;
    // Apart, the edges sharing an end with the side cost a look at their
    // midpoints' cells, and the horizontal ones a search: worth it when the
    // walks apart are the shorter.
    if (apart &&
        not_horizontal_.StartingUpTo(side.yhi) < listed_by_height_.StartingUpTo(side.yhi)) {
      blocking = BlockingApart(side, t.cand);
    } else if (!grid || !listed_edges_.AnyBlocking(side, t.cand, blocking)) {
      ++walks_;
      blocking = listed_by_height_.FirstBlocking(side, t.cand, walked_);
    }
    if (blocking != nullptr) {
      blockers_.Remember(blocking);
      return false;
    }
  }
  if (made == TriangleSets::Answer::ask_list) return !t.IsT(i0, i1, w);
  return true;
}

// IsIntersectE's walk meets the listed edges starting at or below the side's
// top. Of those, one sharing an end with the side blocks it only by its
// midpoint, as does one touching it; one crossing it is horizontal or not.
// Each kind is looked for where it can be, and every edge found is asked in
// full, so the answer is the walk's.
const edge_t* IndexedPass::BlockingApart(const CandidateSide& side, const _point2d* const* cand) {
  if (const edge_t* e = midpoints_.AnyBlocking(side, cand)) return e;
  if (const edge_t* e = horizontal_.AnyBlocking(side, cand)) return e;
  uint64_t walked = 0;
  if (const edge_t* e = not_horizontal_.FirstBlockingApart(side, cand, walked)) return e;
  // Every spoke shares the hub with a side that ends there.
  if (side.i == hub_ || side.j == hub_) return nullptr;
  return spokes_.FirstBlockingApart(side, cand);
}

// A side crossed inside both by a listed edge makes IsIntersectE true for
// any third corner, so the candidate is refused whatever else it is asked.
// Inline in the walk: most candidates of a wide front end here.
[[gnu::always_inline]] inline bool IndexedPass::LastBlockerCrosses(const TTRI& t, int i0, int i1,
                                                                   int w) {
  return last_blocker_.CrossesEitherSide(t.points, i0, i1, w);
}

// The segment test, counted: once the edge has refused a run of this base
// edge's candidates, the bands and cells it is proved to cross the sides to
// answer first (FirstNotProvedRefused).
[[gnu::always_inline]] inline bool IndexedPass::LastBlockerRefuses(const TTRI& t,
                                                                   const edge_t* e,
                                                                   const vertex_t* v) {
  if (!LastBlockerCrosses(t, e->i0, e->i1, v->index)) return false;
  ++refusals_;
  return true;
}

// A band is asked when the walk first meets it (the records' heights
// ascend) or when the cells are made ready anew; a cell at every record
// outside a band refused whole. The records go by in this loop as in the
// walk (those of count 0 and the base edge's ends passed over, a run at a
// horizontal base edge's height at once) while a band or a cell refuses
// them.
vertex_t* IndexedPass::FirstNotProvedRefused(const edge_t* e, vertex_t* v, double flat) {
  for (;;) {
    vertex_t* handled = nullptr;  // the record the walk goes on after
    if (cells_stale_ || v->pt->y >= band_ends_) handled = AskBand(e, v);
    if (handled == nullptr) {
      if (!crossed_cells_.Crossed(*v->pt)) return v;
      ++counters_.candidates;
      ++counters_.blocker_hits;
      ++counters_.cell_hits;
      handled = v;
    }
    do {
      v = handled->next;
      if (v == nullptr) return nullptr;
      prefetch_next(v);
      if (v->pt->y == flat) {
        ++counters_.flat_runs;
        v = vertices_.FirstInListAbove(flat);
        if (v == nullptr) return nullptr;
      }
      handled = v;
    } while (v->refs == 0 || v->index == e->i0 || v->index == e->i1);
  }
}

// When v is the first record the walk meets in a band whose points the
// edge is proved to refuse, every record of the band is refused, and the
// walk moves on to the band's last listed record, whose link is its next
// record.
vertex_t* IndexedPass::AskBand(const edge_t* e, const vertex_t* v) {
  if (cells_stale_) {
    crossed_cells_.Use(last_blocker_.edge(), e->i0, *e->p0, e->i1, *e->p1);
    cells_stale_ = false;
  }
  if (!crossed_cells_.AsksBands()) {
    band_ends_ = HUGE_VAL;
    return nullptr;
  }
  const GridAxis& bands = crossed_cells_.bands();
  const int band = bands.Cell(v->pt->y);
  // A height below the next band's least one lies in this band or below.
  band_ends_ = band + 1 < bands.cells() ? bands.Low(band + 1) : HUGE_VAL;
  if (!crossed_cells_.BandCrossed(band)) return nullptr;
  ++counters_.band_runs;
  return vertices_.LastInListUpTo(bands, band);
}

// No test of a candidate changes the lists, so an edge listed when the walk
// asks stays listed through it; only CandidateFits changes which edge
// refused last.
bool IndexedPass::AskLastBlocker() {
  if (!blocked_last_) return false;
  const edge_t* b = blockers_.LastListed();
  if (b == nullptr) return false;
  if (b != last_blocker_.edge()) {
    last_blocker_.Use(b);
    // The comb's teeth refuse most of its candidates, and no cell is ever
    // proved for a vertical edge: its refusals are not taken to the cells.
    cells_from_ = CrossedCells::TakesEdge(*b) ? cells_after_ : std::numeric_limits<int>::max();
    cells_stale_ = true;
    refusals_ = 0;
  }
  return true;
}

// ScanCheck's heights, scanline and triangle crossing, with the live edges
// crossing the scanline taken from the slabs instead of the edge list.
bool IndexedPass::ScanlineInside(const TTRI& t, int i, int j, int k) {
  double heights[3];
  int count = 0;
  SortY(heights, t.points[i].y, count);
  SortY(heights, t.points[j].y, count);
  SortY(heights, t.points[k].y, count);
  const double lo = heights[0];
  const double mid = heights[1];
  const double hi = heights[2];
  const double ys = std::fabs(hi - mid) > std::fabs(mid - lo) ? (hi + mid) * 0.5 : (mid + lo) * 0.5;
  double xt = 0;
  bool have = t.ScanGetX(i, j, ys, xt, false);
  have = t.ScanGetX(i, k, ys, xt, have);
  have = t.ScanGetX(j, k, ys, xt, have);
  if (!have) return false;
  return live_edges_.OddCrossingsUpTo(ys, xt, counters_);
}

int IndexedPass::SweepIndexed(TTRI& t, unsigned int* out_count) {
  ForgetRetiredRun();
  edge_t* e = FirstLiveFrom(t.edge_list);
  while (e != nullptr) {
    ++counters_.edges;
    const int i0 = e->i0;
    const int i1 = e->i1;
    vertex_t* accepted = nullptr;
    // A horizontal base edge and a candidate at its height make a triangle
    // whose sides all end on the scanline: ScanCheck refuses it. Those
    // candidates are one run of the sorted list, passed over at once.
    const double flat = e->p0->y == e->p1->y ? e->p0->y : HUGE_VAL;
    cells_stale_ = true;
    refusals_ = 0;
    bool ask_blocker = AskLastBlocker();
    for (vertex_t* v = t.vert_list; v != nullptr; v = v->next) {
      prefetch_next(v);
      if (v->pt->y == flat) {
        ++counters_.flat_runs;
        v = vertices_.FirstInListAbove(flat);
        if (v == nullptr) break;
      }
      const int w = v->index;
      if (v->refs == 0 || w == i0 || w == i1) continue;
      if (ask_blocker && refusals_ >= cells_from_) {
        v = FirstNotProvedRefused(e, v, flat);
        if (v == nullptr) break;
      }
      t.cand[0] = e->p0;
      t.cand[1] = e->p1;
      t.cand[2] = v->pt;
      if (ask_blocker && LastBlockerRefuses(t, e, v)) {
        ++counters_.candidates;
        ++counters_.blocker_hits;
        continue;
      }
      const bool fits = CandidateFits(t, e, v);
      ask_blocker = AskLastBlocker();
      if (!fits) continue;
      accepted = v;
      break;
    }

    if (accepted == nullptr) {
      live_edges_.Remove(e);
      t.RemoveE(e, false);
      FollowVertexList(t);
      e = FirstLiveFrom(e->next);
      continue;
    }

    // The steps of the literal pass, in its order. Neither InsertE unlinks
    // an edge, so e stays listed for NewE to start from.
    const int w = accepted->index;
    base_ = e;
    made_ = nullptr;
    if (!t.InsertE(i0, w)) return K5_OUT_OF_MEMORY;
    edge_t* made0 = made_;
    made_ = nullptr;
    if (!t.InsertE(i1, w)) return K5_OUT_OF_MEMORY;
    edge_t* made1 = made_;
    base_ = nullptr;
    live_edges_.Remove(e);
    t.RemoveE(e, false);
    if (t.NewT(i0, i1, w) == nullptr) return K5_OUT_OF_MEMORY;
    blockers_.Unlinking(t.points[i0].y);
    UnlinkRetiredBelow(t, t.points[i0].y);
    Mirror(t, made0, made1);
    FollowVertexList(t);
    StartEdgeGridIfWalksAreLong(t);
    e = LowestLiveAfter(e, made0, made1);
  }
  *out_count = static_cast<unsigned int>(t.tri_count);
  return K5_OK;
}

void IndexedPass::StartEdgeGridIfWalksAreLong(const TTRI& t) {
  if (edge_grid_ || walks_ < kEdgeGridWalks || walked_ < kEdgeGridMeanWalk * walks_) return;
  if (kEdgeGridWalkShare * walked_ < listed_at_start_ * walks_) return;
  int listed = 0;
  for (const edge_t* e = t.edge_list; e != nullptr; e = e->next) ++listed;
  listed_edges_.Build(t.edge_list, listed, xlo_, xhi_, ylo_, yhi_, false);
  edge_grid_ = true;
  ++counters_.edge_grids;
  // Walks that long over mostly horizontal edges (a side densified along a
  // line) are walks of the whole line: the grid's cells do not shorten them.
  int horizontal = 0;
  for (const edge_t* e = t.edge_list; e != nullptr; e = e->next) {
    horizontal += e->p0->y == e->p1->y && e->p0->x != e->p1->x;
  }
  if (2 * horizontal >= listed) apart_walks_ = StartApartWalks(t, listed);
}

bool IndexedPass::StartApartWalks(const TTRI& t, int listed) {
  if (!horizontal_.Build(t.edge_list)) return false;
  midpoints_.Build(t.edge_list, listed, xlo_, xhi_, ylo_, yhi_);
  ends_at_.assign(static_cast<size_t>(max_index_) + 1, 0);
  hub_ = -1;
  int most = 0;
  for (const edge_t* e = t.edge_list; e != nullptr; e = e->next) {
    if (horizontal_.Holds(e)) continue;
    for (const int end : {e->i0, e->i1}) {
      if (end < 0 || end > max_index_) continue;
      int& count = ends_at_[static_cast<size_t>(end)];
      if (++count > most) {
        most = count;
        hub_ = end;
      }
    }
  }
  not_horizontal_.BuildKept(
      t.edge_list, [this](const edge_t* e) { return !horizontal_.Holds(e) && !AtHub(e); }, forced_);
  spokes_.Clear();
  for (const edge_t* e = t.edge_list; e != nullptr; e = e->next) {
    if (!horizontal_.Holds(e) && AtHub(e)) spokes_.Add(e);
  }
  hub_y_ = hub_ >= 0 ? t.points[hub_].y : 0;
  return true;
}

// Until a record is listed anew a vertex is listed exactly while its count
// is above 0, which the grid reads until it holds marks. Once one has been,
// back links may be stale and a record cut out of the list keeps its
// count: the grid marks the records in the list, as after a walk of its own.
void IndexedPass::TakingOver(const TTRI& t, bool listed_anew) {
  counters_.took_over = 1;
  if (!listed_anew) return;
  ++counters_.remarks;
  vertices_.Remark(t.vert_list);
}

void IndexedPass::FollowVertexList(const TTRI& t) {
  if (relinked_) {
    ++counters_.remarks;
    vertices_.Remark(t.vert_list);
    relinked_ = false;
  }
  vertices_.ReserveListings();
}

vertex_t* IndexedPass::ListedVertexOf(int index) {
  return relinked_ ? nullptr : vertices_.InListOf(index);
}

// The literal clean-up walks every edge that starts at or below y0 and
// unlinks the retired ones that end below it; those are exactly the listed
// retired edges that end below y0, all in the array's tail, and unlinking
// them in another order leaves the same list.
void IndexedPass::UnlinkRetiredBelow(TTRI& t, double y0) {
  listed_by_height_.UnlinkRetiredBelow(y0, [&t](edge_t* e) { t.RemoveE(e, true); });
  if (apart_walks_) {
    not_horizontal_.UnlinkRetiredBelow(y0, [](edge_t*) {});
    // A spoke ends no lower than the hub.
    if (hub_y_ < y0) spokes_.DropRetiredBelow(y0);
  }
}

// Every edge in front of the base edge was retired before the step, and the
// step listed only the edges it made: those that start no higher than the
// base edge went in front of it (NewE puts an edge before every edge that
// starts at its height), the newer in front of the older at one height.
edge_t* IndexedPass::LowestLiveAfter(edge_t* base, edge_t* made0, edge_t* made1) {
  edge_t* lowest = nullptr;
  for (edge_t* made : {made1, made0}) {
    if (made == nullptr || made->refs == 0 || made->p0->y > base->p0->y) continue;
    if (lowest == nullptr || made->p0->y < lowest->p0->y) lowest = made;
  }
  return lowest != nullptr ? lowest : FirstLiveFrom(base->next);
}

// The walk of the list from e to the first live edge, passing at once the
// run it walked last time: every edge listed from the run's first to its
// end (both at one height) was retired then and stays so, and none has been
// listed between them since, since NewE puts an edge between two listed
// ones only where their lower ends' heights differ. The run is forgotten
// when either of its ends is unlinked.
edge_t* IndexedPass::FirstLiveFrom(edge_t* e) {
  edge_t* const start = e;
  while (e != nullptr && e->refs == 0) e = e == run_first_ ? run_end_ : e->next;
  if (e != start && e != nullptr && e->p0->y == start->p0->y) {
    run_first_ = start;
    run_end_ = e;
  }
  return e;
}

// A record below y matches no point at y.
vertex_t* IndexedPass::ListedVertexBefore(int, double y) {
  return relinked_ ? nullptr : vertices_.InListBelow(y);
}

// NewE runs only inside a step's InsertE, when the array holds every listed
// edge but the one the first InsertE made: its answer is listed, so NewE
// may start there, and the walk from it passes at most that edge.
edge_t* IndexedPass::ListedEdge(int lower) {
  if (base_ == nullptr) return nullptr;
  edge_t* near = listed_by_height_.FirstStartingFrom(points_[lower].y);
  return near != nullptr ? near : base_;
}

// Followed by the grid where it can; what it cannot is left to a walk of
// the list after the step.
void IndexedPass::Unlinking(const vertex_t* v, const vertex_t* head) {
  if (!relinked_ && !vertices_.Unlinking(v, head)) relinked_ = true;
}

// A new record, its back link null: the grid adds it once it holds marks.
void IndexedPass::Listed(vertex_t* v) {
  // The bands' boxes hold the points of the indices up to max_index only.
  if (v->index > max_index_) crossed_cells_.NoBands();
  if (!relinked_ && !vertices_.Listing(v)) relinked_ = true;
}

// InsertE lists an edge only when it makes one, which it does only where
// no listed edge joins its ends; when it retires a listed edge instead,
// nothing is listed. The pairs' index has room for the two edges of a step.
void IndexedPass::EdgeListed(edge_t* e) {
  made_ = e;
  pairs_.Add(e);
}

// InsertE retires the edge joining a and b when there is one.
bool IndexedPass::KnowsJoining(int a, int b, edge_t*& joining) {
  joining = pairs_.Joining(a, b);
  if (joining != nullptr) live_edges_.Remove(joining);
  return true;
}

// The pairs' index and the listed-edge grid forgets it (the array by height, after the clean-up);
// the slabs hold live edges only, and the pass unlinks no live one. A run
// with an end unlinked no longer tells what lies between its ends.
void IndexedPass::EdgeUnlinking(const edge_t* e) {
  if (e == run_first_ || e == run_end_) ForgetRetiredRun();
  pairs_.Remove(e);
  if (edge_grid_) listed_edges_.Remove(e);
  if (apart_walks_) {
    midpoints_.Remove(e);
    if (e->p0->y == e->p1->y) horizontal_.Remove(e);
  }
}

void IndexedPass::Mirror(const TTRI& t, edge_t* made0, edge_t* made1) {
  // A made edge stays listed through its step: its upper end is not below
  // the clean-up's height. It may already be retired (a base edge whose two
  // ends are one index makes and retires the same side).
  for (edge_t* made : {made0, made1}) {
    if (made == nullptr) continue;
    if (edge_grid_) listed_edges_.Add(made);
    if (apart_walks_) {
      midpoints_.Add(made);
      if (AtHub(made)) {
        spokes_.Add(made);
      } else {
        not_horizontal_.Add(made);
      }
    }
    listed_by_height_.Add(made);
    if (made->refs == 1) live_edges_.Add(made);
  }
  live_edges_.ThinIfLoose(t.edge_list);
  const k5_TRIANGLE* r = t.tri_list;
  triangles_.Add(r->a, r->b, r->c);
  pairs_.Reserve(2);
}
