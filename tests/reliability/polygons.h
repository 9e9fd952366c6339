// Polygons for the reliability tests and the size survey, and the checks a
// host can make on what Tesselate hands back.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "shell/k5_interface.h"
#include "tests/support/random_polygons.h"

namespace polytess::reliability {

// Contours as Tesselate takes them, as the shared generators make them.
using Polygon = testing::Polygon;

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

// A regular `n`-gon of the given radius around the origin.
inline Polygon regular(int n, double radius) {
  std::vector<_point2d> points;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    points.push_back({radius * std::cos(a), radius * std::sin(a)});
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
