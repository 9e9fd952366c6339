// Seeded random polygons for property tests and benchmarks: star-shaped
// polygons, star-shaped polygons with holes, and polygons on small integer
// grids where equal coordinates, collinear corners and repeated points
// abound. The same seed gives the same polygon wherever the engine's output
// is the same: draws are taken from std::mt19937_64 by hand, since the
// standard distributions differ between libraries.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "shell/k5_interface.h"

namespace polytess::testing {

// Contours as Tesselate takes them: the outer contour first, each hole's
// points directly after the contour before it.
struct Polygon {
  std::vector<_point2d> points;
  std::vector<unsigned int> counts;

  unsigned int holes() const { return static_cast<unsigned int>(counts.size()) - 1; }
};

class Draw {
 public:
  explicit Draw(uint64_t seed) : engine_(seed) {}

  // Uniform in [0, 1), from the top 53 bits of one output.
  double unit() { return static_cast<double>(engine_() >> 11) * 0x1p-53; }
  double between(double lo, double hi) { return lo + (hi - lo) * unit(); }
  // Uniform enough in [0, n), for 0 < n far below 2^64.
  int below(int n) { return static_cast<int>(engine_() % static_cast<uint64_t>(n)); }
  bool coin() { return (engine_() >> 63) != 0; }

 private:
  std::mt19937_64 engine_;
};

// Appends a contour of n corners at strictly increasing angles around
// (cx, cy), one in each of n equal sectors, at radii in [r_min, r_max]: a
// simple polygon, star-shaped from the centre. Counter-clockwise unless told.
inline void add_star(Polygon& p, Draw& draw, int n, double cx, double cy, double r_min,
                     double r_max, bool counter_clockwise = true) {
  const double sector = 2 * std::numbers::pi / n;
  std::vector<_point2d> ring;
  for (int k = 0; k < n; ++k) {
    const double angle = (k + draw.between(0.1, 0.9)) * sector;
    const double r = draw.between(r_min, r_max);
    ring.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
  }
  if (!counter_clockwise) std::reverse(ring.begin(), ring.end());
  p.points.insert(p.points.end(), ring.begin(), ring.end());
  p.counts.push_back(static_cast<unsigned int>(n));
}

// A star-shaped polygon of n corners, wound either way.
inline Polygon random_star(uint64_t seed, int n) {
  Draw draw(seed);
  Polygon p;
  add_star(p, draw, n, 0, 0, 0.3, 1.0, draw.coin());
  return p;
}

// A star-shaped outer contour of n corners (radii 0.7 to 1) with `holes`
// (at most 3) small star-shaped holes of hole_n corners on a circle of
// radius 0.35, each within 0.15 of its centre, so that no two contours meet.
// Either contour may be wound either way.
inline Polygon random_star_with_holes(uint64_t seed, int n, int holes, int hole_n) {
  Draw draw(seed);
  Polygon p;
  add_star(p, draw, n, 0, 0, 0.7, 1.0, draw.coin());
  const double turn = draw.between(0, 2 * std::numbers::pi);
  for (int h = 0; h < holes; ++h) {
    const double angle = turn + h * 2 * std::numbers::pi / 3;
    add_star(p, draw, hole_n, 0.35 * std::cos(angle), 0.35 * std::sin(angle), 0.05, 0.15,
             draw.coin());
  }
  return p;
}

// Up to n distinct points of the grid 0 .. grid (both axes), joined in the
// order of their angle around a point near the grid's centre, the nearer
// first on equal angles. Corners at equal heights and collinear runs are the
// rule; equal angles can make the ring touch itself.
inline Polygon random_grid_star(uint64_t seed, int n, int grid) {
  Draw draw(seed);
  const double cx = grid * 0.5 + 0.25;
  const double cy = grid * 0.5 + 0.125;
  std::vector<_point2d> chosen;
  for (int tries = 0; static_cast<int>(chosen.size()) < n && tries < 8 * n; ++tries) {
    const _point2d q{static_cast<double>(draw.below(grid + 1)),
                     static_cast<double>(draw.below(grid + 1))};
    const bool taken = std::any_of(chosen.begin(), chosen.end(),
                                   [&](const _point2d& c) { return c.x == q.x && c.y == q.y; });
    if (!taken) chosen.push_back(q);
  }
  std::sort(chosen.begin(), chosen.end(), [&](const _point2d& a, const _point2d& b) {
    const double ta = std::atan2(a.y - cy, a.x - cx);
    const double tb = std::atan2(b.y - cy, b.x - cx);
    if (ta != tb) return ta < tb;
    return std::hypot(a.x - cx, a.y - cy) < std::hypot(b.x - cx, b.y - cy);
  });
  return Polygon{chosen, {static_cast<unsigned int>(chosen.size())}};
}

// n grid points in any order, repeats allowed: rings that cross and fold on
// themselves, for properties that must hold whatever the input.
inline Polygon random_grid_ring(uint64_t seed, int n, int grid) {
  Draw draw(seed);
  Polygon p;
  for (int k = 0; k < n; ++k) {
    p.points.push_back(
        {static_cast<double>(draw.below(grid + 1)), static_cast<double>(draw.below(grid + 1))});
  }
  p.counts.push_back(static_cast<unsigned int>(n));
  return p;
}

// The square 0 .. grid (grid at least 3) with a corner at every grid point
// of its boundary, and a rectangular hole strictly inside with a corner at
// every grid point of its boundary: long runs of collinear corners at shared
// heights. Either contour may be wound either way.
inline Polygon random_grid_with_hole(uint64_t seed, int grid) {
  Draw draw(seed);
  Polygon p;
  const auto add_rectangle = [&p](int x0, int y0, int x1, int y1, bool counter_clockwise) {
    std::vector<_point2d> ring;
    const auto at = [&ring](int x, int y) {
      ring.push_back({static_cast<double>(x), static_cast<double>(y)});
    };
    for (int x = x0; x < x1; ++x) at(x, y0);
    for (int y = y0; y < y1; ++y) at(x1, y);
    for (int x = x1; x > x0; --x) at(x, y1);
    for (int y = y1; y > y0; --y) at(x0, y);
    if (!counter_clockwise) std::reverse(ring.begin(), ring.end());
    p.points.insert(p.points.end(), ring.begin(), ring.end());
    p.counts.push_back(static_cast<unsigned int>(ring.size()));
  };
  add_rectangle(0, 0, grid, grid, draw.coin());
  const int x0 = 1 + draw.below(grid - 2);
  const int y0 = 1 + draw.below(grid - 2);
  const int x1 = x0 + 1 + draw.below(grid - 1 - x0);
  const int y1 = y0 + 1 + draw.below(grid - 1 - y0);
  add_rectangle(x0, y0, x1, y1, draw.coin());
  return p;
}

// The polygon as C++ initialisers, every coordinate to the last bit, to
// paste into a test when a property fails.
inline std::string describe(const Polygon& p) {
  std::ostringstream out;
  out.precision(17);
  out << "points {";
  for (size_t k = 0; k < p.points.size(); ++k) {
    out << (k == 0 ? "" : ", ") << "{" << p.points[k].x << ", " << p.points[k].y << "}";
  }
  out << "}, counts {";
  for (size_t k = 0; k < p.counts.size(); ++k) out << (k == 0 ? "" : ", ") << p.counts[k];
  out << "}";
  return out.str();
}

}  // namespace polytess::testing
