// Ring arrays: a JSON array of rings, each an array of [x, y], the first ring
// the outer contour and the rest holes. One file is one polygon.
#include "cli/json_input.h"
#include "cli/reader_parts.h"

namespace polytess::cli::detail {

void read_ring_array(std::string_view text, const std::string& source, ReadResult& out) {
  const auto document = parse_json(text, source, out);
  if (!document) return;
  out.features = 1;
  Polygon polygon{source, "rings", "rings", {}};
  if (read_json_rings(**document, "", polygon, out)) finish_polygon(std::move(polygon), out);
}

}  // namespace polytess::cli::detail
