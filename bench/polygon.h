// A polygon with holes as every library in the benchmarks receives it: one
// point array, the outer contour's length first in `counts`, then the holes'.
#pragma once

#include <array>
#include <cstddef>
#include <istream>
#include <optional>
#include <vector>

#include "shell/k5_interface.h"

namespace polytess::bench {

struct Polygon {
  std::vector<_point2d> points;
  std::vector<unsigned int> counts;
};

using TriangleXY = std::array<_point2d, 3>;

// |shoelace area| of the outer contour minus those of the holes.
double polygon_area(const Polygon& polygon);
// |area| of one triangle.
double triangle_area(const _point2d& a, const _point2d& b, const _point2d& c);
// Sum of |area| over triangles given by their corners.
double covered_area(const std::vector<TriangleXY>& triangles);

// The next polygon of a ring-array stream (one JSON array of rings a line,
// each ring an array of [x, y], outer first, no closing point); nullopt at
// the end.
std::optional<Polygon> read_polygon(std::istream& in);
// All polygons of a ring-array stream.
std::vector<Polygon> read_polygons(std::istream& in);
// One line of a ring-array stream.
void write_polygon(std::ostream& out, const Polygon& polygon);

}  // namespace polytess::bench
