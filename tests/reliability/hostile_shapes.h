// Degenerate and extreme polygons a host may hand over: each must give a
// result code without a crash. Shared by the tests and the size survey.
#pragma once

#include <cfloat>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "tests/reliability/polygons.h"

namespace polytess::reliability {

struct Shape {
  std::string name;
  Polygon polygon;
};

// How test lists name a shape; a failing test prints the whole polygon.
inline void PrintTo(const Shape& shape, std::ostream* out) {
  *out << shape.name << " (" << shape.polygon.points.size() << " points, "
       << shape.polygon.counts.size() << " contours)";
}

// A sliver of `n` points: one corner the least subnormal below a row of
// points along y = 0. Its width over its height overflows; with 200 points
// or more the module chooses its indexed pass, which sizes a grid from that.
inline Polygon flat_sliver(int n) {
  std::vector<_point2d> points{{-2, -std::numeric_limits<double>::denorm_min()}};
  for (int i = 0; i + 1 < n; ++i) points.push_back({1 - 4.0 * i / (n - 2), 0});
  return ring(std::move(points));
}

// The small hostile shapes: quick enough for every build, valgrind included.
inline std::vector<Shape> hostile_shapes() {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double subnormal = std::numeric_limits<double>::denorm_min();
  std::vector<Shape> shapes{
      {"all_points_equal", ring(std::vector<_point2d>(12, {3.5, -2}))},
      {"horizontal_line", on_a_line(20, 0, 0, 1, 0)},
      {"vertical_line", on_a_line(20, 0, 0, 0, 1)},
      {"diagonal_line", on_a_line(20, -5, 5, 0.25, -0.25)},
      {"line_there_and_back", ring({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {2, 2}, {1, 1}})},
      {"at_plus_minus_1e308", regular(7, 1e308)},
      {"at_dbl_max_corners", ring({{-DBL_MAX, -DBL_MAX},
                                   {DBL_MAX, -DBL_MAX},
                                   {DBL_MAX, 0},
                                   {DBL_MAX, DBL_MAX},
                                   {-DBL_MAX, DBL_MAX}})},
      {"subnormal_scale", regular(9, 1e-310)},
      {"steps_of_the_least_subnormal", ring({{0, 0},
                                             {subnormal, 0},
                                             {2 * subnormal, subnormal},
                                             {subnormal, 2 * subnormal},
                                             {0, subnormal}})},
      {"infinite_corners", ring({{-inf, -inf}, {inf, -inf}, {inf, inf}, {0, inf}, {-inf, inf}})},
      {"nan_corner", ring({{0, 0}, {2, 0}, {nan, 1}, {2, 2}, {0, 2}})},
      {"all_nan", ring(std::vector<_point2d>(6, {nan, nan}))},
      {"negative_zero", ring({{-0.0, -0.0}, {1, 0}, {1, 1}, {0.0, 1}, {-0.0, 0.5}})},
      {"hole_equals_outer", Polygon{{{0, 0}, {4, 0}, {2, 3}, {0, 0}, {2, 3}, {4, 0}}, {3, 3}}},
      {"zero_length_outer", Polygon{{{1, 1}}, {0}}},
      {"negative_length_outer", Polygon{{{1, 1}}, {0xFFFFFFFFu}}},
      {"one_point_holes",
       Polygon{{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}, {2, 2}, {3, 1}}, {4, 1, 1, 1}}},
  };
  return shapes;
}

// A polygon of `holes` holes and one of `n` random points: the size survey's
// growing inputs.
inline Shape many_holes(int holes) {
  return {"holes_" + std::to_string(holes), square_with_holes(holes)};
}
inline Shape growing_random(int n) {
  return {"random_" + std::to_string(n), testing::random_star(static_cast<uint64_t>(n), n)};
}

}  // namespace polytess::reliability
