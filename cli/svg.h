// A drawing of the polygons and their triangles: each ring as an outline,
// triangles filled in alternating tones with thin edges, and the polygon's
// area hatched underneath so that what no triangle covers shows. Y points up.
#pragma once

#include <iosfwd>
#include <optional>
#include <string_view>

#include "cli/writers.h"

namespace polytess::cli {

// grid: one cell per polygon, each scaled to fit; map: all polygons in one
// shared frame; automatic: grid for up to `grid_limit` polygons, else map.
enum class Layout { automatic, grid, map };
inline constexpr std::size_t grid_limit = 100;

std::optional<Layout> parse_layout(std::string_view name);

void write_svg(std::ostream& out, const Batch& batch, Layout layout);

}  // namespace polytess::cli
