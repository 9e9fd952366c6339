// Tesselate's general path through the real module: loading, the pass and
// its winding, the fan fallback, short contours, an exhausted pool at every
// allocation, and the number of triangles where the pass covers the polygon.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "host/loader.h"
#include "support/random_polygons.h"

namespace {

using polytess::host::HostApi;
using polytess::host::HostPool;
using polytess::host::Module;
using polytess::host::Result;
using polytess::host::Tesselator;
using polytess::host::Triangle;
using polytess::testing::Polygon;

class TesselateTest : public ::testing::Test {
 protected:
  Result tesselate(const Polygon& p) { return Tesselator(module).tesselate(p.points, p.counts); }

  HostApi host;
  Module module{POLYTESS_MODULE_PATH, host};
};

double determinant(const std::vector<_point2d>& pts, const Triangle& t) {
  const _point2d& a = pts[t.a];
  const _point2d& b = pts[t.b];
  const _point2d& c = pts[t.c];
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

std::array<int, 3> sorted(const Triangle& t) {
  std::array<int, 3> c = {t.a, t.b, t.c};
  std::sort(c.begin(), c.end());
  return c;
}

std::vector<_point2d> regular(int n, bool counter_clockwise) {
  std::vector<_point2d> ring;
  for (int k = 0; k < n; ++k) {
    const double angle = 2 * std::numbers::pi * k / n;
    ring.push_back({10 * std::cos(angle), 10 * std::sin(angle)});
  }
  if (!counter_clockwise) std::reverse(ring.begin(), ring.end());
  return ring;
}

TEST_F(TesselateTest, SingleTriangleWindsLikeItsContour) {
  for (bool counter_clockwise : {true, false}) {
    const Polygon p{counter_clockwise ? std::vector<_point2d>{{0, 0}, {4, 0}, {2, 3}}
                                      : std::vector<_point2d>{{0, 0}, {2, 3}, {4, 0}},
                    {3}};
    const Result r = tesselate(p);
    ASSERT_EQ(r.code, K5_OK);
    ASSERT_EQ(r.triangles.size(), 1u) << "counter-clockwise " << counter_clockwise;
    EXPECT_EQ(sorted(r.triangles[0]), (std::array<int, 3>{0, 1, 2}));
    EXPECT_EQ(determinant(p.points, r.triangles[0]) > 0, counter_clockwise);
  }
}

// Where the pass makes nothing, the outer contour is covered by a fan from
// its first point, in the contour's own indices and order.
TEST_F(TesselateTest, FanWhenThePassFindsNoTriangle) {
  const std::vector<Triangle> fan = {{0, 3, 4}, {0, 2, 3}, {0, 1, 2}};
  // No candidate has a crossing on any scanline.
  const Polygon collinear{{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, {5}};
  // The five points merge into one, and the sides cancel down to one from
  // that point to itself.
  const Polygon coincident{{{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}, {5}};
  for (const Polygon& p : {collinear, coincident}) {
    const Result r = tesselate(p);
    ASSERT_EQ(r.code, K5_OK);
    EXPECT_EQ(r.triangles, fan) << polytess::testing::describe(p);
  }
}

TEST_F(TesselateTest, FanOfFewerThanThreePointsIsEmpty) {
  const _point2d points[] = {{0, 0}, {1, 1}};
  for (unsigned int n : {0u, 1u, 2u}) {
    Tesselator tess(module);
    unsigned int count = 99;
    k5_TRIANGLE* head = reinterpret_cast<k5_TRIANGLE*>(uintptr_t{0x5eed});
    EXPECT_EQ(tess.tesselate_raw(points, &n, 0, &count, &head), K5_OK) << n;
    EXPECT_EQ(count, 0u) << n;
    EXPECT_EQ(head, nullptr) << n;
  }
}

// A contour of 0, 1 or 2 points between the outer contour and a hole still
// takes max(n, 1) indices: the hole after it is read from there on. Its
// points lie far outside, where they touch nothing, so the triangles are
// those without it, the hole's indices moved on.
TEST_F(TesselateTest, ShortContourMovesTheNextStartOn) {
  const std::vector<_point2d> outer = {{0, 0}, {10, 0}, {12, 8}, {5, 12}, {-2, 8}};
  const std::vector<_point2d> hole = {{4, 4}, {5, 6}, {6, 4}};
  Polygon plain{outer, {5, 3}};
  plain.points.insert(plain.points.end(), hole.begin(), hole.end());
  const Result reference = tesselate(plain);
  ASSERT_EQ(reference.code, K5_OK);
  ASSERT_FALSE(reference.triangles.empty());

  for (unsigned int n : {0u, 1u, 2u}) {
    const int taken = std::max(1, static_cast<int>(n));
    Polygon p{outer, {5, n, 3}};
    p.points.insert(p.points.end(), taken, _point2d{100, 100});
    p.points.insert(p.points.end(), hole.begin(), hole.end());
    std::vector<Triangle> expected = reference.triangles;
    for (Triangle& t : expected) {
      for (int* index : {&t.a, &t.b, &t.c}) {
        if (*index >= 5) *index += taken;
      }
    }
    const Result r = tesselate(p);
    ASSERT_EQ(r.code, K5_OK);
    EXPECT_EQ(r.triangles, expected) << "contour of " << n;
  }
}

// Where the pass covers a polygon of n corners and h holes with every corner
// a corner of some triangle, it makes n + 2h - 2 triangles: so on convex
// polygons and on a square with a square hole. Elsewhere the count is only a
// guide. Collinear corners can end up on the side of a triangle instead (the
// rectangle (0, 0), (1, 0), (2, 0), (2, 2), (1, 2), (0, 2) is covered by
// three); equal heights can let a triangle with collinear corners in (the
// square 0 .. 3 with the hole 1 .. 2 gets nine); and where a candidate's side
// runs along a live edge, the two crossings of the scanline, interpolated
// from different ends, can differ in the last bit and let in a triangle
// outside the polygon, after which base edges go without a triangle (one
// random star-shaped polygon in a hundred or so).
TEST_F(TesselateTest, FullCoverCountsNPlusTwoHMinusTwo) {
  for (int n = 3; n <= 16; ++n) {
    if (n == 4) continue;  // the quadrilateral shortcut
    for (bool counter_clockwise : {true, false}) {
      const Result r = tesselate(Polygon{regular(n, counter_clockwise), {unsigned(n)}});
      ASSERT_EQ(r.code, K5_OK);
      EXPECT_EQ(r.triangles.size(), size_t(n - 2)) << n << " corners";
    }
  }
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    // Corners on a circle at random angles make a convex polygon.
    polytess::testing::Draw draw(seed);
    const int n = 5 + draw.below(20);
    std::vector<double> angles;
    for (int k = 0; k < n; ++k) angles.push_back(draw.between(0, 2 * std::numbers::pi));
    std::sort(angles.begin(), angles.end());
    Polygon p{{}, {unsigned(n)}};
    for (double a : angles) p.points.push_back({std::cos(a), std::sin(a)});
    const Result r = tesselate(p);
    ASSERT_EQ(r.code, K5_OK);
    EXPECT_EQ(r.triangles.size(), size_t(n - 2))
        << "seed " << seed << " " << polytess::testing::describe(p);
  }
  const Polygon square_with_hole{
      {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {3, 3}, {3, 7}, {7, 7}, {7, 3}}, {4, 4}};
  const Result r = tesselate(square_with_hole);
  ASSERT_EQ(r.code, K5_OK);
  EXPECT_EQ(r.triangles.size(), 8u);
}

struct FailCase {
  std::string name;
  Polygon polygon;
  int fan_triangles;  // triangles of the fallback, 0 when the pass covers
  friend void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }
};

class ExhaustedPoolTest : public testing::TestWithParam<FailCase> {
 protected:
  HostApi host;
  Module module{POLYTESS_MODULE_PATH, host};
};

// Failing from each allocation k of a call: -12, the list head untouched and
// the count too, unless the pass had stored it before the fan failed; the
// next call on the same object gives the normal result.
TEST_P(ExhaustedPoolTest, EveryAllocationCanFailOnce) {
  const Polygon& p = GetParam().polygon;
  const int fan = GetParam().fan_triangles;
  Tesselator tess(module);
  const Result normal = tess.tesselate(p.points, p.counts);
  ASSERT_EQ(normal.code, K5_OK);
  HostPool* pool = tess.pool();
  ASSERT_NE(pool, nullptr);
  const uint64_t needed = pool->allocs_since_reset();
  k5_TRIANGLE* const untouched = reinterpret_cast<k5_TRIANGLE*>(uintptr_t{0x5eed});
  for (uint64_t k = 1; k <= needed; ++k) {
    pool->fail_from(k);
    unsigned int count = 4242;
    k5_TRIANGLE* head = untouched;
    ASSERT_EQ(tess.tesselate_raw(p.points.data(), p.counts.data(), p.holes(), &count, &head),
              K5_OUT_OF_MEMORY)
        << "failing from " << k << " of " << needed;
    EXPECT_EQ(head, untouched) << "failing from " << k;
    const bool in_fan = k + fan > needed;
    EXPECT_EQ(count, in_fan ? 0u : 4242u) << "failing from " << k;
    pool->fail_from(0);
    const Result again = tess.tesselate(p.points, p.counts);
    ASSERT_EQ(again.code, K5_OK) << "after failing from " << k;
    EXPECT_EQ(again.triangles, normal.triangles) << "after failing from " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Polygons, ExhaustedPoolTest,
    testing::Values(FailCase{"Triangle", {{{0, 0}, {4, 0}, {2, 3}}, {3}}, 0},
                    FailCase{"Pentagon", {regular(5, true), {5}}, 0},
                    FailCase{"SquareWithHole",
                             {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {3, 3}, {3, 7}, {7, 7}, {7, 3}},
                              {4, 4}},
                             0},
                    FailCase{"Star", polytess::testing::random_star(7, 12), 0},
                    FailCase{"CollinearFan", {{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, {5}}, 3}),
    [](const testing::TestParamInfo<FailCase>& info) { return info.param.name; });

}  // namespace
