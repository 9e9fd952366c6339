// Polygons for the reliability tests and the size survey, and the checks a
// host can make on what Tesselate hands back.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "shell/k5_interface.h"

namespace polytess::reliability {

struct Polygon {
  std::vector<_point2d> points;
  std::vector<unsigned int> counts;  // outer contour first, then one per hole
};

// How many points the contours span: a length below 2 still takes one point.
inline size_t points_spanned(std::span<const unsigned int> counts) {
  size_t total = 0;
  for (const unsigned int n : counts) total += static_cast<int>(n) >= 2 ? n : 1;
  return total;
}

// Why the list of a successful call is malformed, or empty when it is sound:
// exactly `count` records, the last one ending the list, every index naming
// one of `point_count` points.
inline std::string list_fault(const k5_TRIANGLE* head, unsigned int count, size_t point_count) {
  if (count == 0) return head == nullptr ? "" : "an empty list with a head";
  const auto names_point = [&](int32_t i) {
    return i >= 0 && static_cast<size_t>(i) < point_count;
  };
  const k5_TRIANGLE* t = head;
  for (unsigned int n = 0; n < count; ++n) {
    if (t == nullptr)
      return "the list ends after " + std::to_string(n) + " of " + std::to_string(count);
    if (!names_point(t->a) || !names_point(t->b) || !names_point(t->c)) {
      return "record " + std::to_string(n) +
             " names a point outside the input: " + std::to_string(t->a) + " " +
             std::to_string(t->b) + " " + std::to_string(t->c);
    }
    t = t->next;
  }
  return t == nullptr ? "" : "the list goes on past its count";
}

// A ring of `n` points around (cx, cy): sorted random angles, random radii in
// [0.5, 1] x `radius`, so the ring is star-shaped and never crosses itself.
inline std::vector<_point2d> star_ring(std::mt19937_64& rng, int n, double cx, double cy,
                                       double radius) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> angles(static_cast<size_t>(n));
  for (double& a : angles) a = unit(rng) * 2 * std::numbers::pi;
  std::sort(angles.begin(), angles.end());
  std::vector<_point2d> ring;
  ring.reserve(angles.size());
  for (const double a : angles) {
    const double r = radius * (0.5 + 0.5 * unit(rng));
    ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return ring;
}

// A star-shaped outer ring of `n` points with `holes` small star rings on a
// grid well inside it, all seeded.
inline Polygon random_polygon(uint64_t seed, int n, int holes) {
  std::mt19937_64 rng(seed);
  Polygon p;
  p.points = star_ring(rng, n, 0, 0, 1);
  p.counts.push_back(static_cast<unsigned int>(n));
  const int side = static_cast<int>(std::ceil(std::sqrt(holes)));
  const double cell = 0.6 / side;  // the grid spans [-0.3, 0.3], inside radius 0.5
  for (int h = 0; h < holes; ++h) {
    const double cx = -0.3 + cell * (h % side + 0.5);
    const double cy = -0.3 + cell * (h / side + 0.5);
    const std::vector<_point2d> ring = star_ring(rng, 3 + h % 4, cx, cy, cell * 0.4);
    p.points.insert(p.points.end(), ring.rbegin(), ring.rend());  // holes run the other way
    p.counts.push_back(static_cast<unsigned int>(ring.size()));
  }
  return p;
}

// A square outer contour with `holes` triangular holes in a grid.
inline Polygon square_with_holes(int holes) {
  Polygon p;
  p.points = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  p.counts.push_back(4);
  const int side = static_cast<int>(std::ceil(std::sqrt(holes)));
  const double cell = 1.8 / side;
  for (int h = 0; h < holes; ++h) {
    const double x = -0.9 + cell * (h % side);
    const double y = -0.9 + cell * (h / side);
    p.points.insert(p.points.end(), {{x + 0.2 * cell, y + 0.2 * cell},
                                     {x + 0.5 * cell, y + 0.8 * cell},
                                     {x + 0.8 * cell, y + 0.2 * cell}});
    p.counts.push_back(3);
  }
  return p;
}

// One contour through the given points, in order.
inline Polygon ring(std::vector<_point2d> points) {
  Polygon p;
  p.counts.push_back(static_cast<unsigned int>(points.size()));
  p.points = std::move(points);
  return p;
}

// A regular `n`-gon of the given radius around (cx, cy).
inline Polygon regular(int n, double radius, double cx = 0, double cy = 0) {
  std::vector<_point2d> points;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    points.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a)});
  }
  return ring(std::move(points));
}

// `n` points on the line from (x0, y0) in steps of (dx, dy).
inline Polygon on_a_line(int n, double x0, double y0, double dx, double dy) {
  std::vector<_point2d> points;
  for (int i = 0; i < n; ++i) points.push_back({x0 + i * dx, y0 + i * dy});
  return ring(std::move(points));
}

}  // namespace polytess::reliability
