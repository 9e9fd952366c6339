// The cells the last blocking edge is proved to cross the sides to: every
// answer "crossed" must be the crossing row's own, where its rounding
// decides too (points on the rays through the edge's ends, on the edge's
// line, straight above the base edge's end, each moved a few ulps).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "differential/differential_harness.h"
#include "geom/predicates.h"
#include "support/crossing_row.h"
#include "tess/crossed_cells.h"

namespace {

using polytess::differential::Random;
using polytess::testing::crossing_row;
using polytess::testing::edge_between;
using polytess::testing::moved_ulps;

struct WedgeCase {
  const char* name;
  _point2d p0;  // the edge's lower end
  _point2d p1;
  _point2d base;  // around which the base edge's ends are placed
  double spread;  // how far from it
};

class CrossingWedgeOf : public testing::TestWithParam<WedgeCase> {};

// A point where the proof is tested hardest: beyond the edge on a ray from
// P through one of its ends or a point of it, on the edge's line, or
// straight above P; each moved a few ulps.
_point2d probe(Random& r, const WedgeCase& c, const _point2d& p) {
  const double f = r.chance(0.5) ? r.below(2) : r.unit();
  const _point2d on{c.p0.x + (c.p1.x - c.p0.x) * f, c.p0.y + (c.p1.y - c.p0.y) * f};
  const double k = r.chance(0.3) ? 1 : r.in(1, 3);
  _point2d w{p.x + (on.x - p.x) * k, p.y + (on.y - p.y) * k};
  if (r.chance(0.15)) w.x = p.x;
  return {moved_ulps(w.x, r.between(-4, 4)), moved_ulps(w.y, r.between(-4, 4))};
}

TEST_P(CrossingWedgeOf, ProvedBoxesAreCrossedEverywhere) {
  const WedgeCase& c = GetParam();
  const _point2d ends[2] = {c.p0, c.p1};
  const edge_t e = edge_between(ends);
  Random r(20270103);
  int proved = 0;
  int refused = 0;
  const double length = std::hypot(c.p1.x - c.p0.x, c.p1.y - c.p0.y);
  const _point2d normal{-(c.p1.y - c.p0.y) / length, (c.p1.x - c.p0.x) / length};
  for (int trial = 0; trial < 40000; ++trial) {
    _point2d p{c.base.x + r.in(-c.spread, c.spread), c.base.y + r.in(-c.spread, c.spread)};
    _point2d w = probe(r, c, p);
    if (r.chance(0.3)) {
      // Nearly along the edge, on either side of its line, where the
      // crossing's rounding is largest: P before one end, w past the other,
      // the crossing at a random place or just inside or outside an end.
      const double a = r.in(-1, -0.1);
      const double b = r.in(1.1, 2);
      const double gap = std::ldexp(length, -r.between(10, 48));
      const double near = std::ldexp(r.in(-1, 1), -r.between(1, 44));
      const double at = r.chance(0.3) ? r.unit() : r.chance(0.5) ? near : 1 + near;
      const double k = r.chance(0.3) ? r.in(0.2, 5) : (b - a) / (at - a) - 1;
      p = {c.p0.x + (c.p1.x - c.p0.x) * a - normal.x * gap,
           c.p0.y + (c.p1.y - c.p0.y) * a - normal.y * gap};
      w = {c.p0.x + (c.p1.x - c.p0.x) * b + normal.x * gap * k,
           c.p0.y + (c.p1.y - c.p0.y) * b + normal.y * gap * k};
    }
    // From a single point to boxes wider than the edge.
    const double half = r.chance(0.3) ? 0 : std::ldexp(c.spread, -r.below(40));
    const double bx0 = w.x - half * r.unit(), bx1 = w.x + half * r.unit();
    const double by0 = w.y - half * r.unit(), by1 = w.y + half * r.unit();
    double m = 0;
    for (const double v : {p.x, p.y, bx0, bx1, by0, by1}) m = std::max(m, std::fabs(v));
    CrossingWedge wedge;
    if (!wedge.Set(e, 2, p, m) || !wedge.ProvesBox(bx0, bx1, by0, by1)) {
      ++refused;
      continue;
    }
    ++proved;
    const _point2d at[] = {{bx0, by0}, {bx0, by1}, {bx1, by0}, {bx1, by1}, w,
                           {r.in(bx0, bx1), r.in(by0, by1)}};
    for (const _point2d& q : at) {
      ASSERT_TRUE(crossing_row(e, 2, p, 3, q))
          << c.name << ": from (" << p.x << ", " << p.y << ") to (" << q.x << ", " << q.y
          << ") in [" << bx0 << ", " << bx1 << "] x [" << by0 << ", " << by1 << "]";
    }
  }
  EXPECT_GT(proved, 0);
  EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, CrossingWedgeOf,
    testing::Values(
        WedgeCase{"sloped", {0.1, 0.3}, {7.3, 2.9}, {3, -2}, 3},
        WedgeCase{"leaning_left", {5.5, -1.25}, {-0.7, 4.1}, {0, 0}, 2},
        WedgeCase{"horizontal", {4, 1.5}, {-3, 1.5}, {0, 0}, 1.4},
        WedgeCase{"steep", {1, 0}, {1.0000001, 9}, {-1, 4}, 1},
        WedgeCase{"long_and_flat", {-180, -84.35178076483889}, {179.62199621996223, -84.26845259905724},
                  {0, -89.999}, 170},
        WedgeCase{"far_from_the_origin", {1e9 + 0.5, 3e9}, {5e9 - 4.25, 3.5e9 + 3}, {3e9, 1e9},
                  1e9},
        WedgeCase{"tiny", {0x1p-390, 0x1p-392}, {0x1p-388, 0x1p-389}, {0x1p-389, -0x1p-390},
                  0x1p-391}),
    [](const testing::TestParamInfo<WedgeCase>& info) { return std::string(info.param.name); });

// The crossing row passes over an edge sharing the side's end, and a
// vertical edge takes lines_intersect's other branch: neither is proved.
TEST(CrossingWedge, ProvesNothingForAnEdgeAtPOrAVerticalEdge) {
  const _point2d ends[2] = {{0, 1}, {4, 1.5}};
  edge_t e = edge_between(ends);
  CrossingWedge wedge;
  EXPECT_TRUE(wedge.Set(e, 2, {1, 0}, 8));
  EXPECT_TRUE(wedge.ProvesBox(2, 2.1, 3, 3.1));
  EXPECT_FALSE(wedge.Set(e, 1, {1, 0}, 8));
  EXPECT_FALSE(wedge.ProvesBox(2, 2.1, 3, 3.1));
  const _point2d upright[2] = {{2, 0}, {2, 4}};
  e.p0 = &upright[0];
  e.p1 = &upright[1];
  EXPECT_FALSE(wedge.Set(e, 2, {0, 1}, 8));
}

// Every point a cell answers for is crossed from one end of the base edge
// or the other, also after the edge and the base edge change (an answer
// kept from the last Use would be another edge's).
TEST(CrossedCells, AnswersOnlyWhereTheRowCrosses) {
  Random r(20270104);
  CrossedCells cells;
  cells.Build(4000, -10, 10, -10, 10, CrossedCells::kVerticesPerCell);
  int crossed = 0;
  for (int round = 0; round < 200; ++round) {
    const _point2d ends[2] = {{r.in(-10, 10), r.in(-6, 2)}, {r.in(-10, 10), r.in(2, 6)}};
    const edge_t e = edge_between(ends);
    const _point2d a{r.in(-10, 10), r.in(-10, -6)};
    const _point2d b{r.in(-10, 10), r.in(-10, -6)};
    cells.Use(&e, 2, a, 3, b);
    for (int k = 0; k < 400; ++k) {
      // Mostly inside the extent; some beyond it, near and far.
      const double reach = r.chance(0.9) ? 11 : 1000;
      const _point2d p{r.in(-reach, reach), r.in(-reach, reach)};
      if (!cells.Crossed(p)) continue;
      ++crossed;
      ASSERT_TRUE(crossing_row(e, 2, a, 4, p) || crossing_row(e, 3, b, 4, p))
          << "round " << round << ": (" << p.x << ", " << p.y << ")";
    }
  }
  EXPECT_GT(crossed, 0);
}

// Every point of a band proved crossed is crossed from one end of the base
// edge or the other: bands of one point and of many, with points where the
// proof is tested hardest (near the rays from the base edge's ends through
// the edge's, on its line and just short of it, in the ends' columns)
// among random ones.
TEST(CrossedCells, BandsAnswerOnlyWhereTheRowCrosses) {
  Random r(20270105);
  std::vector<_point2d> points(3000);
  int crossed = 0;
  for (int round = 0; round < 200; ++round) {
    const _point2d ends[2] = {{r.in(-10, 10), r.in(-6, 2)}, {r.in(-10, 10), r.in(2, 6)}};
    const edge_t e = edge_between(ends);
    const _point2d a{r.in(-10, 10), r.in(-10, -6)};
    const _point2d b{r.chance(0.2) ? a.x : r.in(-10, 10), r.in(-10, -6)};
    const WedgeCase edge{"", ends[0], ends[1], a, 0};
    // Most points beyond the middle of the edge from one end, so that
    // whole bands are proved, and some just short of it, which no side from
    // that end crosses; the rest where single sides are decided narrowly.
    const _point2d& from = r.chance(0.5) ? a : b;
    const auto toward_edge = [&](double k) {
      const double f = r.in(0.2, 0.8);
      return _point2d{from.x + (ends[0].x + (ends[1].x - ends[0].x) * f - from.x) * k,
                      from.y + (ends[0].y + (ends[1].y - ends[0].y) * f - from.y) * k};
    };
    for (_point2d& p : points) {
      const _point2d& end = r.chance(0.5) ? a : b;
      const double kind = r.unit();
      if (kind < 0.7) {
        p = toward_edge(r.in(1, 3));
      } else if (kind < 0.85) {
        p = toward_edge(r.in(0.9, 1));
      } else if (kind < 0.95) {
        p = probe(r, edge, end);
      } else if (kind < 0.99) {
        p = {r.in(-10, 10), r.in(-10, 10)};
      } else {
        p = {moved_ulps(end.x, r.between(-1, 1)), r.in(-6, 10)};
      }
    }
    CrossedCells cells;
    cells.Build(static_cast<int>(points.size()), -10, 10, -10, 10,
                CrossedCells::kVerticesPerCell);
    cells.BuildBands(points.data(), static_cast<int>(points.size()) - 1,
                     static_cast<int>(points.size()),
                     round % 3 == 0 ? 1 : round % 3 == 1 ? 8 : CrossedCells::kVerticesPerBand);
    cells.Use(&e, 2, a, 3, b);
    const GridAxis& bands = cells.bands();
    for (int k = 0; k < bands.cells(); ++k) {
      if (!cells.BandCrossed(k)) continue;
      ++crossed;
      for (const _point2d& p : points) {
        if (bands.Cell(p.y) != k) continue;
        ASSERT_TRUE(crossing_row(e, 2, a, 4, p) || crossing_row(e, 3, b, 4, p))
            << "round " << round << ", band " << k << ": (" << p.x << ", " << p.y << ")";
      }
    }
  }
  EXPECT_GT(crossed, 0);
}

}  // namespace
