// The side of a line a point lies on, decided exactly: the sign of
// (b - a) × (c - a) as if computed with unbounded precision, where the
// plain double formula can round a thin triangle to 0 or even flip it.
#pragma once

#include <optional>

#include "shell/k5_interface.h"

namespace polytess::cli {

// +1 when a, b, c turn counter-clockwise, -1 clockwise, 0 when exactly in
// a line; nothing when the coordinates are so large or so small that the
// exact products leave double's range.
std::optional<int> exact_orientation(const _point2d& a, const _point2d& b, const _point2d& c);

}  // namespace polytess::cli
