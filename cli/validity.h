// Whether a polygon is valid as GEOS sees it (simple rings, holes inside
// their shell and apart from each other, a connected interior), and the hint
// for rings that jump across the map as polygons crossing the ±180° meridian do.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cli/geos_context.h"

namespace polytess::cli {

struct Validity {
  enum class State { unchecked, valid, invalid };
  State state = State::unchecked;
  std::string reason;             // GEOS's reason when invalid
  std::optional<_point2d> where;  // where GEOS found it, when it says
};

// The first step of a ring wider than 180 in x, in coordinates that look
// like longitude and latitude.
struct MeridianHint {
  std::size_t ring = 0;
  std::size_t from = 0;  // the step goes from this point of the ring to the next
  _point2d a{}, b{};
};

// Rings of fewer than three points are invalid without asking GEOS, which
// cannot build them; throws GeosError when GEOS fails on the polygon.
Validity check_validity(GeosContext& geos, const std::vector<Ring>& rings);

// The hint, when every point lies within [-180, 180] × [-90, 90] and some
// ring steps more than 180 in x.
std::optional<MeridianHint> meridian_hint(const std::vector<Ring>& rings);

// "ring 0 steps 359.8 in x from point 12 (-179.9, 65.1) to the next (179.9, 65.2)"
std::string describe(const MeridianHint& hint);

}  // namespace polytess::cli
