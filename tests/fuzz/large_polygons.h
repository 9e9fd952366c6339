// Large seeded polygons for fuzz_large, beside the shared generators of
// tests/support/random_polygons.h: map-like outlines with lakes, staircases
// on an integer grid where every height is shared, and long thin bands.
// Each takes O(n) time, as the fuzzer makes them up to 20,000 points.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "tests/support/random_polygons.h"

namespace polytess::fuzz {

using testing::Draw;
using testing::Polygon;

// Appends one contour, reversed unless counter-clockwise.
inline void add_contour(Polygon& p, std::vector<_point2d> ring, bool counter_clockwise) {
  if (!counter_clockwise) std::reverse(ring.begin(), ring.end());
  p.points.insert(p.points.end(), ring.begin(), ring.end());
  p.counts.push_back(static_cast<unsigned int>(ring.size()));
}

// A coastline: n corners at increasing angles around the origin, at radii
// between 0.58 and 1.42 made of a few harmonics of falling weight and a
// small jitter, so that neighbouring corners lie close together as on a
// map. Inside the disc of radius 0.45, which the outline never enters, up
// to `lakes` small star-shaped holes of 3 to 8 corners sit one to a cell of
// a square grid, so no two contours meet.
inline Polygon coastline_with_lakes(Draw& draw, int n, int lakes, bool outer_ccw) {
  constexpr int kHarmonics = 6;
  double weight[kHarmonics];
  double phase[kHarmonics];
  for (int k = 0; k < kHarmonics; ++k) {
    weight[k] = draw.between(0, 0.4 / (k + 1)) * (0.8 / 2.45);  // the sum stays below 0.4
    phase[k] = draw.between(0, 2 * std::numbers::pi);
  }
  const double jitter = draw.between(0, 0.1);
  std::vector<_point2d> outline;
  outline.reserve(static_cast<size_t>(n));
  const double sector = 2 * std::numbers::pi / n;
  for (int i = 0; i < n; ++i) {
    const double angle = (i + draw.between(0.05, 0.95)) * sector;
    double r = 1 + jitter * draw.between(-1, 1);
    for (int k = 0; k < kHarmonics; ++k) r += weight[k] * std::sin((k + 1) * 3 * angle + phase[k]);
    outline.push_back({r * std::cos(angle), r * std::sin(angle)});
  }
  Polygon p;
  add_contour(p, std::move(outline), outer_ccw);

  const int side = static_cast<int>(std::ceil(std::sqrt(std::max(lakes, 1))));
  const double cell = 0.6 / side;  // the grid spans [-0.3, 0.3]², inside radius 0.45
  for (int h = 0; h < lakes; ++h) {
    const double cx = -0.3 + cell * (h % side + 0.5);
    const double cy = -0.3 + cell * (h / side + 0.5);
    testing::add_star(p, draw, 3 + draw.below(6), cx, cy, 0.1 * cell, 0.4 * cell, draw.coin());
  }
  return p;
}

// A staircase on the integer grid: the bottom side from (0, 0) to (w, 0)
// with a corner at every unit, then columns of random heights 1 to `height`
// back to the start, each column's top a horizontal run of unit steps.
// Under an odd column of height 3 or more, away from the sides, a unit
// square hole may sit at (x, 1), so that no two contours touch. Every corner shares its height with many others, and runs of
// collinear corners are the rule.
inline Polygon staircase_with_holes(Draw& draw, int n, int height, bool with_holes,
                                    bool outer_ccw) {
  const int width = std::max(2, n / 3);
  std::vector<int> tops(static_cast<size_t>(width));
  for (int& t : tops) t = 1 + draw.below(height);
  std::vector<_point2d> ring;
  const auto at = [&ring](int x, int y) {
    ring.push_back({static_cast<double>(x), static_cast<double>(y)});
  };
  for (int x = 0; x < width; ++x) at(x, 0);
  at(width, 0);
  for (int x = width; x > 0; --x) {
    const int top = tops[static_cast<size_t>(x - 1)];
    if (x == width || tops[static_cast<size_t>(x)] != top) at(x, top);
    at(x - 1, top);
  }
  Polygon p;
  add_contour(p, std::move(ring), outer_ccw);
  if (!with_holes) return p;
  for (int x = 1; x + 1 < width; x += 2) {
    if (tops[static_cast<size_t>(x)] < 3 || !draw.coin()) continue;
    add_contour(p, {{x + 0.0, 1.0}, {x + 1.0, 1.0}, {x + 1.0, 2.0}, {x + 0.0, 2.0}}, draw.coin());
  }
  return p;
}

// A band of n corners along the x axis from 0 to `length`, out along the
// top and back along the bottom, each corner within `thickness` of the
// axis: heights far below the spacing of the corners.
inline Polygon thin_band(Draw& draw, int n, double length, double thickness, bool outer_ccw) {
  const int half = std::max(2, n / 2);
  std::vector<_point2d> ring;
  ring.reserve(static_cast<size_t>(2 * half));
  for (int i = 0; i < half; ++i) {
    ring.push_back({length * i / (half - 1), thickness * draw.between(0.1, 1)});
  }
  for (int i = half - 1; i >= 0; --i) {
    ring.push_back({length * (i + draw.between(0, 0.5)) / half, -thickness * draw.between(0.1, 1)});
  }
  Polygon p;
  add_contour(p, std::move(ring), outer_ccw);
  return p;
}

}  // namespace polytess::fuzz
