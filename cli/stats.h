// Statistics of a run: per polygon and in total, the points, holes and
// triangles, how well the triangles cover the polygon, whether GEOS takes the
// polygon for valid, what filling added, and the time taken.
#pragma once

#include <chrono>
#include <iosfwd>
#include <vector>

#include "cli/batch.h"
#include "cli/readers.h"

namespace polytess::cli {

// Relative deviations of covered area beyond this are named in the summary:
// rounding alone stays orders of magnitude below it.
inline constexpr double coverage_tolerance = 1e-6;

// Signed shoelace area, positive for counter-clockwise rings; summed
// relative to the ring's first point, so that a ring far from the origin
// keeps the precision of its own size.
double ring_area(const Ring& ring);
// The outer ring's area less the holes', all taken unsigned.
double polygon_area(const Polygon& polygon);
// The sum of the triangles' unsigned areas.
double covered_area(const FlatPolygon& flat, const std::vector<host::Triangle>& triangles);
// The sum of the unsigned areas of the triangles filling added.
double added_area(const FlatPolygon& flat, const Filling& filling);
// (covered - area) / |area|; undefined (NaN) when the area is 0, as for a
// ring that crosses itself into two opposite lobes. The area is negative
// when holes outgrow the outer ring (broken input).
double relative_deviation(double covered, double area);

// `filled`: --fill-gaps was asked for, so the columns of what it added show.
void write_stats(std::ostream& out, const std::vector<Polygon>& polygons,
                 const std::vector<FlatPolygon>& flats, const std::vector<Outcome>& outcomes,
                 std::chrono::nanoseconds elapsed, bool filled = false);

}  // namespace polytess::cli
