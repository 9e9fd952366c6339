// The rounding bound behind the indexed containment test: a point that
// pnpoly puts inside the candidate triangle lies within the x range that
// candidate_x_range gives for any band holding its height. The hard points
// are those on the triangle's sides, where pnpoly's own rounding decides,
// so the points are made on the sides and moved by a few ulps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "differential/differential_harness.h"
#include "geom/predicates.h"
#include "support/crossing_row.h"
#include "support/local_ttri.h"
#include "tess/containment_box.h"
#include "tess/indexed_index.h"
#include "tess/ttri.h"

namespace {

using polytess::differential::Random;
using polytess::testing::crossing_row;
using polytess::testing::edge_between;
using polytess::testing::moved_ulps;

struct Scale {
  const char* name;
  double offset;  // added to every x: large offsets make the rounding coarse
  double size;
};

class CandidateXRange : public testing::TestWithParam<Scale> {};

TEST_P(CandidateXRange, HoldsEveryPointPnpolyPutsInside) {
  const Scale scale = GetParam();
  Random r(20261222);
  int inside_near_side = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    _point2d c[3];
    for (_point2d& p : c) p = {scale.offset + r.in(-scale.size, scale.size), r.in(-1, 1)};
    const _point2d* cand[3] = {&c[0], &c[1], &c[2]};
    // A point on one side, by that side's interpolation in either direction.
    const int k = r.below(3);
    const _point2d& a = c[k];
    const _point2d& b = c[(k + 1) % 3];
    if (a.y == b.y) continue;
    const double y = r.in(std::fmin(a.y, b.y), std::fmax(a.y, b.y));
    const _point2d& from = r.below(2) == 0 ? a : b;
    const _point2d& to = &from == &a ? b : a;
    const double on_side = (y - from.y) * (to.x - from.x) / (to.y - from.y) + from.x;
    const double x = moved_ulps(on_side, r.below(9) - 4);
    if (pnpoly(3, cand, x, y) == 0) continue;
    ++inside_near_side;
    // The band of the point's own height, and one around it.
    for (const double half : {0.0, r.in(0, 0.5)}) {
      double xlo = 0;
      double xhi = 0;
      ASSERT_TRUE(candidate_x_range(cand, y - half, y + half, xlo, xhi)) << trial;
      EXPECT_TRUE(xlo <= x && x <= xhi)
          << "trial " << trial << ": (" << x << ", " << y << ") outside [" << xlo << ", " << xhi
          << "], band half height " << half;
    }
  }
  // The sample must reach the sides, or the test proves nothing.
  EXPECT_GT(inside_near_side, 1000);
}

INSTANTIATE_TEST_SUITE_P(Scales, CandidateXRange,
                         testing::Values(Scale{"unit", 0, 1}, Scale{"far_from_origin", 1e6, 1},
                                         Scale{"wide", 0, 1e8}),
                         [](const testing::TestParamInfo<Scale>& info) {
                           return std::string(info.param.name);
                         });

TEST(CandidateXRange, BandMissingTheTriangle) {
  const _point2d c[3] = {{0, 0}, {4, 0}, {2, 3}};
  const _point2d* cand[3] = {&c[0], &c[1], &c[2]};
  double xlo = 0;
  double xhi = 0;
  EXPECT_FALSE(candidate_x_range(cand, 3.5, 4, xlo, xhi));
  EXPECT_FALSE(candidate_x_range(cand, -2, -1, xlo, xhi));
  ASSERT_TRUE(candidate_x_range(cand, 1.5, 1.5, xlo, xhi));
  EXPECT_NEAR(xlo, 1, 1e-12);
  EXPECT_NEAR(xhi, 3, 1e-12);
}

// The pairs' index against a list of the edges held, through many removals
// in a table kept small, where probe chains cross each other and wrap
// around: a removal that leaves a gap in a chain loses the entries after it.
TEST(ListedPairs, FindsEveryHeldEdgeThroughRemovals) {
  Random random(77);
  std::vector<edge_t> edges(400);
  for (size_t k = 0; k < edges.size(); ++k) {
    edges[k] = edge_t{};
    edges[k].i0 = static_cast<int32_t>(k % 40);
    edges[k].i1 = static_cast<int32_t>(40 + k / 40);
    if (k % 2 == 1) std::swap(edges[k].i0, edges[k].i1);
  }
  edges[0].i1 = edges[0].i0;  // a side whose ends are one index
  ListedPairs pairs;
  pairs.Clear(8);
  std::vector<bool> held(edges.size(), false);
  for (int step = 0; step < 20000; ++step) {
    const size_t k = static_cast<size_t>(random.below(static_cast<int>(edges.size())));
    if (held[k]) {
      pairs.Remove(&edges[k]);
      held[k] = false;
    } else {
      pairs.Reserve(1);
      ASSERT_TRUE(pairs.Add(&edges[k])) << "step " << step;
      held[k] = true;
    }
    const size_t q = static_cast<size_t>(random.below(static_cast<int>(edges.size())));
    const edge_t* want = held[q] ? &edges[q] : nullptr;
    ASSERT_EQ(pairs.Joining(edges[q].i1, edges[q].i0), want) << "step " << step;
  }
  for (size_t k = 0; k < edges.size(); ++k) {
    if (!held[k]) continue;
    edge_t copy = edges[k];
    std::swap(copy.i0, copy.i1);
    EXPECT_FALSE(pairs.Add(&copy)) << "edge " << k;
  }
}

// One listed edge against a side of a candidate triangle, on a small
// lattice where midpoints fall on the corners' heights and on the
// triangle's sides: the indexed test of an edge the walk meets must give
// IsIntersectE's answer, also where the midpoint lies on the lower side
// (inside) or at the highest corner's height (outside).
TEST(EdgeBlocks, AnswersAsIsIntersectEForOneListedEdge) {
  std::vector<_point2d> points;
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) points.push_back({static_cast<double>(x), static_cast<double>(y)});
  }
  const int n = static_cast<int>(points.size());
  Random random(7);
  int blocked = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const int i = random.below(n);
    const int j = random.below(n);
    const int k = random.below(n);
    if (i == j || j == k || i == k) continue;
    // Mostly edges sharing an end with the side, where the midpoint decides.
    const int a = random.chance(0.7) ? (random.chance(0.5) ? i : j) : random.below(n);
    const int b = random.below(n);
    if (a == b) continue;
    polytess::testing::LocalTtri t;
    t.prepare(points.data());
    edge_t* e = t->NewE(a, b, 0);
    ASSERT_NE(e, nullptr);
    // The pass's order: the base edge's ends (i and k), then the candidate (j).
    t->cand[0] = &points[static_cast<size_t>(i)];
    t->cand[1] = &points[static_cast<size_t>(k)];
    t->cand[2] = &points[static_cast<size_t>(j)];
    const bool want = t->IsIntersectE(i, j, k);
    const CandidateSide side = candidate_side(*t, i, j, k);
    // The walk meets only edges starting at or below the side's top.
    const bool got = !(e->p0->y > side.yhi) && edge_blocks(e, side, t->cand);
    ASSERT_EQ(got, want) << "side " << i << "-" << j << " third corner " << k << " edge " << a
                         << "-" << b;
    blocked += want;
  }
  EXPECT_GT(blocked, 0);
}

struct CrossedEdge {
  const char* name;
  _point2d p0;  // the lower end
  _point2d p1;
};

class EdgeCrossingSidesOf : public testing::TestWithParam<CrossedEdge> {};

// The edge's half of lines_intersect made once must leave every answer as
// the function gives it, also where its rounding decides: sides through an
// end of the edge or a point on it (moved a few ulps), parallel to it,
// vertical, or sharing an index with it.
TEST_P(EdgeCrossingSidesOf, AnswersAsTheCrossingRow) {
  const CrossedEdge& c = GetParam();
  const _point2d ends[2] = {c.p0, c.p1};
  const edge_t e = edge_between(ends);
  EdgeCrossingSides sides;
  sides.Use(&e);
  const double xlo = std::min(c.p0.x, c.p1.x) - 2;
  const double xhi = std::max(c.p0.x, c.p1.x) + 2;
  const double ylo = c.p0.y - 2;
  const double yhi = c.p1.y + 2;
  Random random(20270102);
  int crossed = 0;
  int not_crossed = 0;
  for (int trial = 0; trial < 40000; ++trial) {
    const _point2d pi{random.in(xlo, xhi), random.in(ylo, yhi)};
    // Towards a point of the edge or an end, a few ulps off, and beyond it.
    const double f = random.chance(0.3) ? random.below(2) : random.unit();
    const _point2d q{moved_ulps(c.p0.x + (c.p1.x - c.p0.x) * f, random.between(-2, 2)),
                     moved_ulps(c.p0.y + (c.p1.y - c.p0.y) * f, random.between(-2, 2))};
    const double k = random.in(0.5, 3);
    _point2d pj{pi.x + (q.x - pi.x) * k, pi.y + (q.y - pi.y) * k};
    switch (random.below(6)) {
      case 0:
        pj = {random.in(xlo, xhi), random.in(ylo, yhi)};
        break;
      case 1:
        pj.x = pi.x;
        break;
      case 2:
        pj = {pi.x + (c.p1.x - c.p0.x) * k, pi.y + (c.p1.y - c.p0.y) * k};
        break;
      default:
        break;
    }
    // Mostly indices apart from the edge's; some sharing one.
    const int i = random.chance(0.1) ? random.below(2) : 2;
    const int j = random.chance(0.1) ? random.below(2) : 3;
    const bool want = crossing_row(e, i, pi, j, pj);
    ASSERT_EQ(sides.CrossesInside(i, pi, j, pj), want)
        << c.name << ": side (" << pi.x << ", " << pi.y << ") to (" << pj.x << ", " << pj.y
        << ")";
    (want ? crossed : not_crossed) += 1;
  }
  EXPECT_GT(crossed, 0);
  EXPECT_GT(not_crossed, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, EdgeCrossingSidesOf,
    testing::Values(CrossedEdge{"sloped", {0.1, 0.3}, {7.3, 2.9}},
                    CrossedEdge{"leaning_left", {5.5, -1.25}, {-0.7, 4.1}},
                    CrossedEdge{"vertical", {2, 0}, {2, 5}},
                    CrossedEdge{"horizontal", {4, 1.5}, {-3, 1.5}},
                    CrossedEdge{"steep", {1, 0}, {1.0000001, 9}},
                    CrossedEdge{"long_and_flat", {-180, -84.35178076483889},
                                {179.62199621996223, -84.26845259905724}},
                    CrossedEdge{"far_from_the_origin", {3e7 + 0.5, 2e9}, {3e7 - 4.25, 2e9 + 3}}),
    [](const testing::TestParamInfo<CrossedEdge>& info) { return std::string(info.param.name); });

struct SideScale {
  const char* name;
  _point2d origin;  // added to every point: far origins make the rounding coarse
  double size;
};

void PrintTo(const SideScale& scale, std::ostream* out) { *out << scale.name; }

class SideLineBeside : public testing::TestWithParam<SideScale> {};

// An edge proved beside a side must be one lines_intersect reports no
// contact with, in either order of its ends. The edges that test the
// bounds lie where the rounding decides: an end a few ulps or a few
// roundings of the line's test off the side's line (at a point of the side
// or beyond its ends), nearly parallel to the side and close beside it, and
// steep and short just beside it, where the crossing lines_intersect
// computes is coarsest against the edge's x extent.
TEST_P(SideLineBeside, ProvesOnlyEdgesLinesIntersectDoesNotMeet) {
  const SideScale scale = GetParam();
  Random random(20270103);
  int proved = 0;
  int met_near = 0;  // contacts reported with an edge within the bounds' reach of the line
  for (int trial = 0; trial < 200000; ++trial) {
    const double size = scale.size;
    const auto at = [&](double x, double y) { return _point2d{scale.origin.x + x, scale.origin.y + y}; };
    const _point2d pi = at(random.in(-size, size), random.in(-size, size));
    _point2d pj = at(random.in(-size, size), random.in(-size, size));
    if (random.chance(0.05)) pj.x = pi.x;  // vertical
    if (random.chance(0.05)) pj.y = pi.y;  // horizontal
    const double sx = pj.x - pi.x;
    const double sy = pj.y - pi.y;
    // A point on the side's line, within the side or beyond its ends.
    const double f = random.chance(0.2) ? random.below(2) : random.in(-0.5, 1.5);
    const _point2d on{pi.x + sx * f, pi.y + sy * f};
    const double length = std::hypot(sx, sy);
    if (!(length > 0)) continue;
    // Off the line by an ulp-sized to a visible distance, one way or the other.
    const double scale_off = std::max({std::fabs(on.x), std::fabs(on.y), size});
    const double off = scale_off * std::ldexp(1.0, -random.between(10, 60)) *
                       (random.chance(0.5) ? 1 : -1);
    const _point2d normal{-sy / length, sx / length};
    _point2d q0{moved_ulps(on.x + normal.x * off, random.between(-3, 3)),
                moved_ulps(on.y + normal.y * off, random.between(-3, 3))};
    _point2d q1;
    switch (random.below(4)) {
      case 0: {  // nearly parallel, close beside
        const double along = random.in(-1, 1);
        const double turn = std::ldexp(random.in(-1, 1), -random.between(0, 50));
        q1 = {q0.x + sx * along - sy * along * turn, q0.y + sy * along + sx * along * turn};
        break;
      }
      case 1: {  // steep and short
        const double dx = size * std::ldexp(random.in(-1, 1), -random.between(5, 50));
        q1 = {q0.x + dx, q0.y + size * random.in(-1, 1)};
        break;
      }
      case 2:  // anywhere near
        q1 = at(random.in(-size, size), random.in(-size, size));
        break;
      default:  // the other end off the line too
        q1 = {moved_ulps(on.x + sx * random.in(-0.5, 0.5) + normal.x * off * random.in(0, 4),
                         random.between(-3, 3)),
              moved_ulps(on.y + sy * random.in(-0.5, 0.5) + normal.y * off * random.in(0, 4),
                         random.between(-3, 3))};
        break;
    }
    if (random.chance(0.1)) std::swap(q0, q1);
    const double m = std::max({std::fabs(pi.x), std::fabs(pi.y), std::fabs(pj.x), std::fabs(pj.y),
                               std::fabs(q0.x), std::fabs(q0.y), std::fabs(q1.x), std::fabs(q1.y)});
    const SideLine line(pi, pj, m);
    const bool beside = line.Beside(std::min(q0.x, q1.x), std::max(q0.x, q1.x),
                                    std::min(q0.y, q1.y), std::max(q0.y, q1.y));
    for (const auto& [a, b] : {std::pair{q0, q1}, std::pair{q1, q0}}) {
      const int contact = lines_intersect(a.x, a.y, b.x, b.y, pi.x, pi.y, pj.x, pj.y);
      ASSERT_FALSE(beside && contact != 0)
          << scale.name << " trial " << trial << ": side (" << pi.x << ", " << pi.y << ") to ("
          << pj.x << ", " << pj.y << "), edge (" << a.x << ", " << a.y << ") to (" << b.x << ", "
          << b.y << ") contact " << contact;
      met_near += contact != 0 && std::fabs(off) < 1e-6 * scale_off;
    }
    proved += beside;
  }
  EXPECT_GT(proved, 1000);
  EXPECT_GT(met_near, 100);
}

INSTANTIATE_TEST_SUITE_P(
    Scales, SideLineBeside,
    testing::Values(SideScale{"unit", {0, 0}, 1}, SideScale{"map", {-60, 30}, 120},
                    SideScale{"far_from_the_origin", {3e4, -2e4}, 50},
                    SideScale{"large", {0, 0}, 1e12}, SideScale{"small", {0, 0}, 1e-80}),
    [](const testing::TestParamInfo<SideScale>& info) { return std::string(info.param.name); });

// An edge sharing an end with the side, as one sharing an end index with it
// does, is never proved beside it: its midpoint can still block the side.
TEST(SideLine, NeverProvesAnEdgeFromAnEndOfTheSide) {
  Random random(20270104);
  for (int trial = 0; trial < 10000; ++trial) {
    const _point2d pi{random.in(-180, 180), random.in(-90, 90)};
    const _point2d pj{random.in(-180, 180), random.in(-90, 90)};
    const _point2d q{random.in(-180, 180), random.in(-90, 90)};
    const SideLine line(pi, pj, 180);
    for (const _point2d& end : {pi, pj}) {
      ASSERT_FALSE(line.Beside(std::min(end.x, q.x), std::max(end.x, q.x), std::min(end.y, q.y),
                               std::max(end.y, q.y)))
          << "trial " << trial;
    }
  }
}

// A record cut out of the list can come back through a stale link beside a
// newer record of its index; the literal walks test each whose count is not
// 0 (here -1), so the grid must hold both, and forget each on its own when
// it is unlinked.
TEST(VertexGrid, HoldsTwoRecordsOfOneIndex) {
  const std::vector<_point2d> points = {{0, 0}, {4, 0}, {2, 4}, {2, 1}};
  std::vector<vertex_t> records(4);
  const int in_y_order[] = {0, 1, 3, 2};
  for (int k = 0; k < 4; ++k) {
    const int index = in_y_order[k];
    records[k] = {index, &points[index], 1, k < 3 ? &records[k + 1] : nullptr, nullptr};
  }
  VertexGrid grid;
  grid.Build(&records[0], 4, 3, 0, 4, 0, 4);
  vertex_t& newer = records[2];
  vertex_t back = {3, &points[3], -1, newer.next, &newer};
  newer.next = &back;
  newer.refs = 0;
  grid.Remark(&records[0]);
  EXPECT_TRUE(grid.InList(&newer));
  EXPECT_FALSE(grid.Listed(&newer));
  EXPECT_TRUE(grid.Listed(&back));

  const _point2d* cand[3] = {&points[0], &points[1], &points[2]};
  const ContainmentBox box = containment_box(points[0], points[1], points[2]);
  PassCounters counters;
  EXPECT_EQ(grid.FindInside(box, 0, 1, 2, cand, counters), &back);

  newer.next = back.next;
  grid.Unlinked(&back);
  EXPECT_FALSE(grid.InList(&back));
  EXPECT_TRUE(grid.InList(&newer));
  EXPECT_EQ(grid.FindInside(box, 0, 1, 2, cand, counters), nullptr);
}

// A vertex list driven the way NewP and RemoveP drive it, stale back links
// included, for the grid to follow.
class DrivenVertexList {
 public:
  DrivenVertexList(const std::vector<_point2d>& points, VertexGrid& grid)
      : points_(points), grid_(grid) {}

  // NewP's walk for the point `index`, started below it where the grid
  // shows a listed vertex, as the pass's guide does.
  void List(int index) {
    const _point2d& p = points_[static_cast<size_t>(index)];
    vertex_t* before = following_ ? grid_.InListBelow(p.y) : nullptr;
    vertex_t* at = before != nullptr ? before->next : head;
    for (; at != nullptr; before = at, at = at->next) {
      if (at->index == index || (at->pt->x == p.x && at->pt->y == p.y)) {
        ++at->refs;
        return;
      }
      if (at->pt->y > p.y) break;
    }
    vertex_t& v = records.emplace_back(vertex_t{index, &p, 1, at, nullptr});
    (before != nullptr ? before->next : head) = &v;
    if (following_ && !grid_.Listing(&v)) following_ = false;
  }
  // RemoveP.
  void Release(vertex_t& v) {
    if (--v.refs != 0) return;
    const vertex_t* from = v.prev != nullptr ? v.prev : head;
    const bool stale = v.prev != nullptr ? v.prev->next != &v : head != &v;
    if (following_ && stale && from != nullptr && grid_.InList(from)) ++stale_unlinkings;
    if (following_ && !grid_.Unlinking(&v, head)) following_ = false;
    (v.prev != nullptr ? v.prev->next : head) = v.next;
    if (v.next != nullptr) v.next->prev = v.prev;
  }
  // After a step: the pass walks the list when the grid could not follow.
  void EndStep() {
    if (!following_) grid_.Remark(head);
    following_ = true;
    grid_.ReserveListings();
  }
  // The records a walk from the head meets, or false when it does not end.
  bool Walk(std::vector<const vertex_t*>& met) const {
    met.clear();
    for (const vertex_t* v = head; v != nullptr; v = v->next) {
      if (met.size() > records.size()) return false;
      met.push_back(v);
    }
    return true;
  }

  vertex_t* head = nullptr;
  std::deque<vertex_t> records;  // every record ever made, at fixed addresses
  int stale_unlinkings = 0;  // through a stale back link, while the grid followed

 private:
  const std::vector<_point2d>& points_;
  VertexGrid& grid_;
  bool following_ = true;
};

// The grid's marks against a walk of the list through steps that list
// records anew and unlink through stale back links: cutting out runs of
// records, moving the head past them and bringing cut records back. Each
// record must be in the list exactly when the walk meets it, and the first
// in the list above a height must be the walk's. Heights repeat, so that
// records of one height are cut out and come back.
TEST(VertexGrid, FollowsTheListThroughStaleLinks) {
  int stale = 0;
  for (uint64_t seed = 1; seed <= 300; ++seed) {
    Random random(seed);
    const int n = random.between(6, 40);
    std::vector<_point2d> points;
    for (int k = 0; k < n; ++k) points.push_back({random.in(0, 8), double(random.below(n / 2 + 1))});
    VertexGrid grid;
    DrivenVertexList list(points, grid);
    for (int k = 0; k < n; ++k) list.List(k);
    int count = 0;
    for (vertex_t* v = list.head, *before = nullptr; v != nullptr; before = v, v = v->next) {
      v->prev = before;
      v->refs = random.between(1, 3);
      ++count;
    }
    double ylo = list.head->pt->y, yhi = ylo, xlo = list.head->pt->x, xhi = xlo;
    for (const vertex_t& v : list.records) {
      xlo = std::min(xlo, v.pt->x);
      xhi = std::max(xhi, v.pt->x);
      yhi = std::max(yhi, v.pt->y);
    }
    grid.Build(list.head, count, n - 1, xlo, xhi, ylo, yhi);
    std::vector<const vertex_t*> met;
    bool ends = true;
    for (int step = 0; step < 60 && ends; ++step) {
      for (int change = random.between(1, 4); change > 0 && ends; --change) {
        if (random.chance(0.3)) {
          list.List(random.below(n));
        } else {
          list.Release(list.records[static_cast<size_t>(random.below(int(list.records.size())))]);
        }
        // Links made into a cycle leave nothing to compare.
        ends = list.Walk(met);
      }
      if (!ends) break;
      list.EndStep();
      for (const vertex_t& v : list.records) {
        const bool in_walk = std::find(met.begin(), met.end(), &v) != met.end();
        ASSERT_EQ(grid.InList(&v), in_walk) << "seed " << seed << " step " << step << " index "
                                            << v.index;
      }
      for (int h = -1; h <= n / 2 + 1; ++h) {
        const auto above = std::find_if(met.begin(), met.end(), [&](const vertex_t* v) {
          return v->pt->y > h;
        });
        ASSERT_EQ(grid.FirstInListAbove(h), above == met.end() ? nullptr : *above)
            << "seed " << seed << " step " << step << " height " << h;
      }
      // The containment test on triangles of listed points: some record the
      // walk meets, with a count other than 0, inside, as the literal walk
      // finds; the records listed anew are in the grid's cells too.
      for (int tri = 0; tri < 8 && !met.empty(); ++tri) {
        const vertex_t* c0 = met[static_cast<size_t>(random.below(int(met.size())))];
        const vertex_t* c1 = met[static_cast<size_t>(random.below(int(met.size())))];
        const vertex_t* c2 = met[static_cast<size_t>(random.below(int(met.size())))];
        const _point2d* cand[3] = {c0->pt, c1->pt, c2->pt};
        const ContainmentBox box = containment_box(*c0->pt, *c1->pt, *c2->pt);
        const auto inside = [&](const vertex_t* v) {
          return v->refs != 0 && inside_candidate(v, box, c0->index, c1->index, c2->index, cand);
        };
        const bool want = std::any_of(met.begin(), met.end(), inside);
        PassCounters counters;
        const vertex_t* got =
            grid.FindInside(box, c0->index, c1->index, c2->index, cand, counters);
        ASSERT_EQ(got != nullptr, want) << "seed " << seed << " step " << step;
        if (got != nullptr) {
          ASSERT_TRUE(inside(got));
        }
      }
    }
    stale += list.stale_unlinkings;
  }
  EXPECT_GT(stale, 0);
}

// The array by height against the edge list it mirrors, kept as NewE and
// the clean-up keep it, on heights with many ties: the edge offered to NewE
// must be the one its walk from the head stops at (the first not below the
// height, else the last), or the walk from it is longer than it needs be.
TEST(ListedEdgesByHeight, OffersTheEdgeNewEsWalkStopsAt) {
  Random random(91);
  std::vector<_point2d> points;
  for (int k = 0; k < 8; ++k) points.push_back({0, static_cast<double>(k)});
  std::vector<edge_t> edges(600);
  std::vector<edge_t*> list;  // the edge list, head first
  auto made = [&](size_t k) {
    edge_t& e = edges[k];
    e = edge_t{};
    const int a = random.below(8);
    const int b = random.below(8);
    e.i0 = std::min(a, b);
    e.i1 = std::max(a, b);
    e.p0 = &points[static_cast<size_t>(e.i0)];
    e.p1 = &points[static_cast<size_t>(e.i1)];
    e.refs = static_cast<uint8_t>(random.below(2));
    // NewE: in front of every edge that starts at its height or above.
    size_t at = 0;
    while (at < list.size() && e.p0->y > list[at]->p0->y) ++at;
    list.insert(list.begin() + static_cast<ptrdiff_t>(at), &e);
    return &e;
  };
  for (size_t k = 0; k < 40; ++k) made(k);
  for (size_t k = 0; k + 1 < list.size(); ++k) list[k]->next = list[k + 1];
  ListedEdgesByHeight by_height;
  by_height.Build(list.front(), static_cast<int>(list.size()), false);
  for (size_t k = 40; k < edges.size(); ++k) {
    if (random.below(8) == 0) {
      // The clean-up at y0, as the pass makes it.
      const double y0 = random.below(8);
      by_height.UnlinkRetiredBelow(y0, [&](edge_t* e) {
        list.erase(std::find(list.begin(), list.end(), e));
      });
    }
    by_height.Add(made(k));
    for (int h = 0; h < 8; ++h) {
      const double y = h - 0.5 * random.below(2);
      size_t at = 0;
      while (at < list.size() && y > list[at]->p0->y) ++at;
      const edge_t* want = list.empty() ? nullptr : at < list.size() ? list[at] : list.back();
      ASSERT_EQ(by_height.FirstStartingFrom(y), want) << "edge " << k << " height " << y;
    }
  }
}

// The scanline parity of the slabs against the literal rule on every live
// edge, through additions, retirements and thinner slabs. The fronts are
// made to meet the cases the ordered edges must not get wrong: ends and
// meeting points exactly on the scanline, edges crossing one another,
// edges a few ulps apart, and a triangle's crossing x equal to an edge's.
struct Front {
  const char* name;
  int heights;       // ends are on this many heights (0: anywhere)
  double crossing;   // share of edges drawn anywhere, crossing the others
  double twins;      // share of edges a few ulps beside an existing one
  double x_offset;   // added to every x: coarse rounding far from 0
  // Share of edges across the whole height, the others short: many thin
  // slabs, and edges across more of them than are worth a copy each (a fan).
  double fan = 0;
};

class SlabParity : public testing::TestWithParam<Front> {};

bool literal_parity(const std::vector<edge_t>& edges, double ys, double xt) {
  std::vector<double> left;
  bool right = false;
  for (const edge_t& e : edges) {
    if (e.refs != 1 || !(e.p1->y >= ys) || !(e.p0->y < ys)) continue;
    const double xe = (e.p1->x - e.p0->x) * (ys - e.p0->y) / (e.p1->y - e.p0->y) + e.p0->x;
    if (xe <= xt) left.push_back(xe);
    right |= xe >= xt;
  }
  std::sort(left.begin(), left.end());
  const auto distinct = std::unique(left.begin(), left.end()) - left.begin();
  return right && distinct % 2 == 1;
}

TEST_P(SlabParity, MatchesTheLiteralCount) {
  const Front front = GetParam();
  Random r(20261224);
  constexpr int kEdges = 1200;
  std::vector<_point2d> points;
  points.reserve(2 * kEdges);
  std::vector<edge_t> edges(kEdges);
  const auto height = [&] {
    return front.heights > 0 ? r.below(front.heights) * (1.0 / front.heights) : r.unit();
  };
  // Long chains of a wavy front across the height, broken into edges.
  for (int k = 0; k < kEdges; ++k) {
    edge_t& e = edges[static_cast<size_t>(k)];
    e = edge_t{};
    _point2d a{};
    _point2d b{};
    if (k > 0 && r.chance(front.twins)) {
      const edge_t& twin = edges[static_cast<size_t>(r.below(k))];
      a = {moved_ulps(twin.p0->x, r.below(5) - 2), twin.p0->y};
      b = {moved_ulps(twin.p1->x, r.below(5) - 2), twin.p1->y};
    } else if (front.fan > 0) {
      const double x = front.x_offset + r.unit();
      const double y = r.unit();
      a = {x, r.chance(front.fan) ? y * 0.01 : y};
      b = {x + r.in(-0.01, 0.01), a.y < 0.01 ? 1 - y * 0.01 : y + r.in(0, 0.002)};
    } else if (r.chance(front.crossing)) {
      a = {front.x_offset + r.unit(), height()};
      b = {front.x_offset + r.unit(), height()};
    } else {
      const double x = front.x_offset + (k % 40) * 0.025;
      a = {x + r.in(0, 0.004), height()};
      b = {x + r.in(0, 0.004), height()};
      if (r.chance(0.3) && k > 0) a = *edges[static_cast<size_t>(k - 1)].p1;  // meeting ends
    }
    if (a.y > b.y) std::swap(a, b);
    if (a.y == b.y) b.y = std::nextafter(b.y, HUGE_VAL);
    points.push_back(a);
    points.push_back(b);
    e.p0 = &points[points.size() - 2];
    e.p1 = &points.back();
    e.refs = static_cast<uint8_t>(k < kEdges / 2 ? 1 : 0);
    if (k > 0) edges[static_cast<size_t>(k - 1)].next = &e;
  }
  double span_sum = 0;
  for (const edge_t& e : edges) span_sum += e.refs == 1 ? e.p1->y - e.p0->y : 0;
  LiveEdgeSlabs slabs;
  PassCounters counters;
  // Few slabs, as for a polygon of long edges: the queries meet many loose
  // edges, and the slabs are laid again thinner as the steps go on.
  slabs.Build(&edges[0], 0, 1, kEdges / 2, span_sum, false);
  int added = kEdges / 2;
  for (int step = 0; step < 1500; ++step) {
    // Retire a live edge, or make the next one live.
    edge_t& e = edges[static_cast<size_t>(r.below(added))];
    if (e.refs == 1 && r.chance(0.4)) {
      slabs.Remove(&e);
      e.refs = 0;
    } else if (added < kEdges && r.chance(0.4)) {
      edge_t& made = edges[static_cast<size_t>(added++)];
      made.refs = 1;
      slabs.Add(&made);
    }
    for (int q = 0; q < 16; ++q) {
      // A scanline between two ends or exactly on one, a crossing x at an
      // edge's crossing or anywhere.
      const edge_t& at = edges[static_cast<size_t>(r.below(added))];
      double ys = r.chance(0.3) ? at.p1->y : (at.p0->y + at.p1->y) * 0.5;
      if (r.chance(0.3)) ys = height();
      double xt = front.x_offset + r.unit();
      if (r.chance(0.5) && at.p0->y < ys && ys <= at.p1->y)
        xt = (at.p1->x - at.p0->x) * (ys - at.p0->y) / (at.p1->y - at.p0->y) + at.p0->x;
      ASSERT_EQ(slabs.OddCrossingsUpTo(ys, xt, counters), literal_parity(edges, ys, xt))
          << "step " << step << ", scanline " << ys << ", crossing x " << xt;
    }
    slabs.ThinIfLoose(&edges[0]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fronts, SlabParity,
    testing::Values(Front{"wavy", 0, 0, 0, 0}, Front{"ends_on_few_heights", 16, 0, 0, 0},
                    Front{"crossing", 0, 0.3, 0, 0}, Front{"twins", 0, 0, 0.3, 0},
                    Front{"fan", 0, 0, 0, 0, 0.02},
                    Front{"all_far_from_origin", 64, 0.1, 0.2, 1e6}),
    [](const testing::TestParamInfo<Front>& info) { return std::string(info.param.name); });

// Collects every edge a structure finds near a side, answering no.
bool collect(const edge_t* e, const CandidateSide&, const _point2d* const*, void* context) {
  static_cast<std::vector<const edge_t*>*>(context)->push_back(e);
  return false;
}

bool found(const std::vector<const edge_t*>& near, const edge_t* e) {
  return std::find(near.begin(), near.end(), e) != near.end();
}

struct Line {
  const char* name;
  double height;  // of the horizontal edges
  double offset;  // added to every x
};

void PrintTo(const Line& line, std::ostream* out) { *out << line.name; }

class HorizontalEdgesNear : public testing::TestWithParam<Line> {};

// Runs of horizontal edges a few ulps long around where a side crosses their
// height: lines_intersect's intercept of such an edge is its height only up
// to a rounding that grows with |x| over the edge's length, and a side
// nearly horizontal turns that into a wide spread of crossing x. Every edge
// it reports as met (1 or 2), starting at or below the side's top, must be
// among those the structure finds.
TEST_P(HorizontalEdgesNear, FindsEveryEdgeLinesIntersectMeets) {
  const Line line = GetParam();
  Random random(20270102);
  int met = 0;
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<_point2d> points;
    points.reserve(200);
    const double c = line.height;
    // The side: from below the height to above it, steep or nearly flat,
    // or vertical; sometimes ending on the height.
    const double x0 = line.offset + random.in(-1, 1);
    const double scale = std::max(1.0, std::fabs(c));
    const double rise = scale * (random.chance(0.5) ? random.in(1e-12, 1e-6) : random.in(0.1, 2));
    const double run = random.chance(0.1) ? 0 : random.in(-1, 1);
    const double below = random.chance(0.2) ? 0 : rise * random.unit();
    points.push_back({x0, c - below});
    points.push_back({x0 + run, c - below + rise});
    points.push_back({x0 + random.in(-1, 1), c + random.in(-1, 1)});  // the third corner
    // Where the side crosses the height, about, and runs of tiny edges there.
    const double cross = rise > 0 ? x0 + run * (below / rise) : x0;
    // The pass admits no coordinate below 2^-400 but 0.
    if (std::fabs(cross) < 1e-3) continue;
    const int first = static_cast<int>(points.size());
    const double ulp = std::nextafter(std::fabs(cross), HUGE_VAL) - std::fabs(cross);
    const double step = ulp * (random.chance(0.5) ? 1 : 1 << random.below(20));
    for (int k = -60; k <= 60; ++k) points.push_back({cross + k * step, c});
    const int last = static_cast<int>(points.size()) - 1;
    // And long edges from points of the runs across the origin, along which
    // the parameter at an end rounds coarsely.
    std::vector<std::pair<int, int>> long_edges;
    for (int k = 0; k < 16; ++k) {
      const int from = random.between(first, last);
      points.push_back({-points[static_cast<size_t>(from)].x * random.in(0.5, 3), c});
      long_edges.push_back({from, static_cast<int>(points.size()) - 1});
    }
    polytess::testing::LocalTtri t;
    t.prepare(points.data());
    for (int k = first; k < last; ++k) {
      ASSERT_NE(random.chance(0.5) ? t->NewE(k, k + 1, 0) : t->NewE(k + 1, k, 0), nullptr);
    }
    for (const auto& [a, b] : long_edges) ASSERT_NE(t->NewE(a, b, 0), nullptr);
    HorizontalEdges horizontal;
    ASSERT_TRUE(horizontal.Build(t->edge_list));
    for (const auto& [i, j] : {std::pair{0, 1}, std::pair{1, 0}}) {
      const CandidateSide side = candidate_side(*t, i, j, 2);
      std::vector<const edge_t*> near;
      horizontal.FirstNear(side, t->cand, collect, &near);
      for (const edge_t* e = t->edge_list; e != nullptr; e = e->next) {
        if (e->p0->y > side.yhi) continue;
        const int contact = lines_intersect(e->p0->x, e->p0->y, e->p1->x, e->p1->y, side.pi->x,
                                            side.pi->y, side.pj->x, side.pj->y);
        if (contact != 1 && contact != 2) continue;
        ++met;
        ASSERT_TRUE(found(near, e)) << "trial " << trial << " edge " << e->i0 << "-" << e->i1
                                    << " contact " << contact;
      }
    }
  }
  EXPECT_GT(met, 0);
}

INSTANTIATE_TEST_SUITE_P(Heights, HorizontalEdgesNear,
                         testing::Values(Line{"at_zero", 0, 0}, Line{"near_the_origin", 0.75, 0},
                                         Line{"far_up", 3e7, 0}, Line{"far_right", 0.3, 5e9},
                                         Line{"far_both_ways", -6e12, 2e11}),
                         [](const testing::TestParamInfo<Line>& info) {
                           return std::string(info.param.name);
                         });

// The midpoints' grid, through edges added and removed: every listed edge
// whose midpoint pnpoly puts inside the candidate triangle, at a height
// from its lowest corner up to below its highest, starting at or below the
// side's top, must be found. The edges join points of a fine lattice and
// points moved a few ulps off the triangle's sides, so that midpoints fall
// on the sides.
TEST(EdgeMidpoints, FindsEveryEdgeWhoseMidpointPnpolyPutsInside) {
  Random random(20270103);
  int inside = 0;
  for (int trial = 0; trial < 60; ++trial) {
    std::vector<_point2d> points;
    points.reserve(3 + 2 * 400);
    for (int k = 0; k < 3; ++k) points.push_back({random.in(0, 16), random.in(0, 16)});
    const auto on_side = [&]() -> _point2d {
      const int k = random.below(3);
      const _point2d& p = points[static_cast<size_t>(k)];
      const _point2d& q = points[static_cast<size_t>((k + 1) % 3)];
      const double f = random.unit();
      return {moved_ulps(p.x + (q.x - p.x) * f, random.between(-3, 3)), p.y + (q.y - p.y) * f};
    };
    for (int k = 0; k < 400; ++k) {
      // An edge whose midpoint lies on a side: its ends mirrored about it.
      const _point2d m = on_side();
      const double dx = random.in(-2, 2);
      const double dy = random.in(-2, 2);
      points.push_back({m.x - dx, m.y - dy});
      points.push_back({m.x + dx, m.y + dy});
    }
    polytess::testing::LocalTtri t;
    t.prepare(points.data());
    std::vector<edge_t*> edges;
    for (int k = 3; k + 1 < static_cast<int>(points.size()); k += 2) {
      edges.push_back(t->NewE(k, k + 1, 0));
      ASSERT_NE(edges.back(), nullptr);
    }
    EdgeMidpoints midpoints;
    // Every edge added, then a third removed.
    midpoints.Build(nullptr, static_cast<int>(edges.size()), -2, 18, -2, 18);
    std::vector<bool> held(edges.size(), false);
    for (size_t k = 0; k < edges.size(); ++k) {
      midpoints.Add(edges[k]);
      held[k] = true;
    }
    for (size_t k = 0; k < edges.size(); k += 3) {
      midpoints.Remove(edges[k]);
      held[k] = false;
    }
    t->cand[0] = &points[0];
    t->cand[1] = &points[1];
    t->cand[2] = &points[2];
    const CandidateSide side = candidate_side(*t, 0, 2, 1);
    std::vector<const edge_t*> near;
    midpoints.FirstNear(side, t->cand, collect, &near);
    for (size_t k = 0; k < edges.size(); ++k) {
      const edge_t* e = edges[k];
      const double mx = (e->p0->x + e->p1->x) * 0.5;
      const double my = (e->p0->y + e->p1->y) * 0.5;
      if (!(my >= side.corners_ylo && my < side.corners_yhi) || pnpoly(3, t->cand, mx, my) == 0) {
        continue;
      }
      if (e->p0->y > side.yhi) continue;
      if (!held[k]) {
        EXPECT_FALSE(found(near, e)) << "a removed edge, trial " << trial;
        continue;
      }
      ++inside;
      ASSERT_TRUE(found(near, e)) << "trial " << trial << " edge " << k;
    }
  }
  EXPECT_GT(inside, 0);
}

}  // namespace
