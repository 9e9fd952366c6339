// Properties of every answer, over seeded random polygons through the real
// module: the result is 1, every index names an input point, no triangle is
// made twice, and every triangle of the pass turns like the outer contour.
// Non-finite coordinates keep all of this. A failure prints the seed and the
// polygon.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <limits>
#include <numeric>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/loader.h"
#include "support/random_polygons.h"

namespace {

using polytess::host::HostApi;
using polytess::host::Module;
using polytess::host::Result;
using polytess::host::Tesselator;
using polytess::host::Triangle;
using polytess::testing::Polygon;

// The outer contour's winding code: twice the signed area, the closing term
// first, 2 when it is 0 or more and 1 otherwise (a NaN gives 1).
int outer_winding(const Polygon& p) {
  const int n = static_cast<int>(p.counts[0]);
  const std::vector<_point2d>& q = p.points;
  double s = q[n - 1].x * q[0].y - q[n - 1].y * q[0].x;
  for (int m = 1; m < n; ++m) s = s + (q[m - 1].x * q[m].y - q[m - 1].y * q[m].x);
  return s >= 0 ? 2 : 1;
}

double determinant(const _point2d& a, const _point2d& b, const _point2d& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// The turn of a triangle, 2 counter-clockwise and 1 clockwise, when its
// three rotations agree on it; 0 for collinear corners, or corners so nearly
// collinear that rounding makes the rotations disagree.
int turn(const std::vector<_point2d>& q, const Triangle& t) {
  const double d[] = {determinant(q[t.a], q[t.b], q[t.c]), determinant(q[t.b], q[t.c], q[t.a]),
                      determinant(q[t.c], q[t.a], q[t.b])};
  if (d[0] > 0 && d[1] > 0 && d[2] > 0) return 2;
  if (d[0] < 0 && d[1] < 0 && d[2] < 0) return 1;
  return 0;
}

bool finite(const _point2d& q) { return std::isfinite(q.x) && std::isfinite(q.y); }

// The fan over the outer contour, newest first, as the fallback makes it.
std::vector<Triangle> fan(const Polygon& p) {
  std::vector<Triangle> f;
  for (int i = static_cast<int>(p.counts[0]) - 3; i >= 0; --i) f.push_back({0, i + 1, i + 2});
  return f;
}

// The first property the answer breaks, or an empty text.
std::string broken_property(const Polygon& p, const Result& r) {
  if (r.code != K5_OK) return "result " + std::to_string(r.code);
  const int size = static_cast<int>(p.points.size());
  std::set<std::array<int, 3>> seen;
  for (const Triangle& t : r.triangles) {
    std::ostringstream which;
    which << "(" << t.a << ", " << t.b << ", " << t.c << ")";
    for (int index : {t.a, t.b, t.c}) {
      if (index < 0 || index >= size) return "triangle " + which.str() + " outside the points";
    }
    std::array<int, 3> key = {t.a, t.b, t.c};
    std::sort(key.begin(), key.end());
    if (!seen.insert(key).second) return "triangle " + which.str() + " made twice";
  }
  // The fallback records its fan as the contour runs, without turning it.
  if (r.triangles == fan(p)) return "";
  const int winding = outer_winding(p);
  for (const Triangle& t : r.triangles) {
    if (!finite(p.points[t.a]) || !finite(p.points[t.b]) || !finite(p.points[t.c])) continue;
    const int code = turn(p.points, t);
    if (code != 0 && code != winding) {
      return "triangle (" + std::to_string(t.a) + ", " + std::to_string(t.b) + ", " +
             std::to_string(t.c) + ") turns against the outer contour";
    }
  }
  return "";
}

struct Family {
  std::string name;
  std::function<Polygon(uint64_t)> make;
  uint64_t first_seed;
  int polygons;
  friend void PrintTo(const Family& f, std::ostream* os) { *os << f.name; }
};

class PropertyTest : public testing::TestWithParam<Family> {
 protected:
  HostApi host;
  Module module{POLYTESS_MODULE_PATH, host};
};

TEST_P(PropertyTest, EveryAnswerKeepsTheProperties) {
  const Family& f = GetParam();
  Tesselator tess(module);
  int covered = 0;
  for (uint64_t seed = f.first_seed; seed < f.first_seed + f.polygons; ++seed) {
    const Polygon p = f.make(seed);
    const Result r = tess.tesselate(p.points, p.counts);
    const std::string broken = broken_property(p, r);
    ASSERT_EQ(broken, "") << f.name << " seed " << seed << ": " << polytess::testing::describe(p);
    const unsigned int corners = std::accumulate(p.counts.begin(), p.counts.end(), 0u);
    if (r.triangles.size() == corners + 2 * p.holes() - 2) ++covered;
  }
  // Not a property: how often the pass covers the whole polygon.
  std::cout << "[ note     ] " << f.name << ": " << covered << " of " << f.polygons
            << " polygons fully covered\n";
}

INSTANTIATE_TEST_SUITE_P(
    Random, PropertyTest,
    testing::Values(
        Family{"Star",
               [](uint64_t s) { return polytess::testing::random_star(s, 3 + int(s % 28)); }, 1000,
               120},
        Family{"StarWithHoles",
               [](uint64_t s) {
                 return polytess::testing::random_star_with_holes(s, 5 + int(s % 16),
                                                                  1 + int(s % 3), 3 + int(s % 4));
               },
               2000, 80},
        Family{"GridStar",
               [](uint64_t s) {
                 return polytess::testing::random_grid_star(s, 3 + int(s % 18), 3 + int(s % 4));
               },
               3000, 120},
        Family{"GridRing",
               [](uint64_t s) {
                 return polytess::testing::random_grid_ring(s, 3 + int(s % 14), 2 + int(s % 4));
               },
               4000, 120},
        Family{
            "GridWithHole",
            [](uint64_t s) { return polytess::testing::random_grid_with_hole(s, 3 + int(s % 3)); },
            5000, 40}),
    [](const testing::TestParamInfo<Family>& info) { return info.param.name; });

// One coordinate of a random polygon made NaN, infinite or beyond the single
// precision range: still an answer, with the same properties.
TEST(NonFiniteProperty, EveryAnswerKeepsTheProperties) {
  HostApi host;
  Module module(POLYTESS_MODULE_PATH, host);
  Tesselator tess(module);
  const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1e300, -1e300};
  for (uint64_t seed = 6000; seed < 6100; ++seed) {
    polytess::testing::Draw draw(seed);
    Polygon p = seed % 2 == 0 ? polytess::testing::random_star_with_holes(seed, 5 + int(seed % 10),
                                                                          1 + int(seed % 2), 3)
                              : polytess::testing::random_grid_star(seed, 8, 4);
    _point2d& q = p.points[draw.below(static_cast<int>(p.points.size()))];
    (draw.coin() ? q.x : q.y) = values[draw.below(5)];
    const Result r = tess.tesselate(p.points, p.counts);
    ASSERT_EQ(broken_property(p, r), "")
        << "seed " << seed << ": " << polytess::testing::describe(p);
  }
}

}  // namespace
