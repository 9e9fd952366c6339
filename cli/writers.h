// The triangle outputs: JSON index triples, GeoJSON triangles, OBJ, CSV.
// Deterministic: the same polygons and triangles give the same bytes.
#pragma once

#include <iosfwd>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/batch.h"
#include "cli/readers.h"

namespace polytess::cli {

enum class Format { json, geojson, obj, csv };

std::optional<Format> parse_format(std::string_view name);

struct Batch {
  const std::vector<Polygon>& polygons;
  const std::vector<FlatPolygon>& flats;
  const std::vector<Outcome>& outcomes;
};

// Polygons whose tesselation failed appear in JSON with no triangles and
// their error code (or the fault found in the module's answer); the other
// formats leave them out, the failure being reported on standard error.
void write_triangles(std::ostream& out, Format format, const Batch& batch);

// The shortest text that reads back as the same double.
std::string format_number(double value);

}  // namespace polytess::cli
