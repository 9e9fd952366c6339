// Filling what the module's triangles leave uncovered: the polygon less the
// union of its triangles, cut into triangles by GEOS's constrained Delaunay
// triangulation. The module's own triangles are never changed.
#pragma once

#include <vector>

#include "cli/geos_context.h"
#include "host/loader.h"

namespace polytess::cli {

struct Filling {
  // The added triangles, wound like the outer ring; their indices count the
  // polygon's points first, then `points`.
  std::vector<host::Triangle> triangles;
  std::vector<_point2d> points;  // corners of added triangles that are no point of the polygon
  double gap = 0;                // GEOS's area of the uncovered part
  double excess =
      0;  // GEOS's area of what the module's triangles cover twice or outside the polygon
};

// `points` are the polygon's points in the module's order (all rings one
// after the other), `triangles` the module's. Throws GeosError when GEOS fails.
Filling fill_gaps(GeosContext& geos, const std::vector<Ring>& rings,
                  const std::vector<_point2d>& points,
                  const std::vector<host::Triangle>& triangles);

}  // namespace polytess::cli
