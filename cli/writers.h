// The triangle outputs: JSON index triples, GeoJSON triangles, OBJ, CSV.
// Deterministic: the same polygons and triangles give the same bytes.
#pragma once

#include <iosfwd>
#include <memory>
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

// Writes the triangles of polygons as they come, in their order. Polygons
// whose tesselation failed appear in JSON with no triangles and their error
// code (or the fault found in the module's answer); the other formats leave
// them out, the failure being reported on standard error.
class TriangleWriter {
 public:
  virtual ~TriangleWriter() = default;
  virtual void add(const Polygon& polygon, const FlatPolygon& flat, const Outcome& outcome) = 0;
  // Completes the output after the last polygon.
  virtual void finish() = 0;
};

// A writer of one of the text formats to `out`, which must outlive it.
// JSON carries the validity check. With `mark_added` (--fill-gaps), the
// triangles filling added follow the module's in every format, marked.
std::unique_ptr<TriangleWriter> text_writer(std::ostream& out, Format format,
                                            bool mark_added = false);

// True when --fill-gaps filled some polygon of the batch.
bool any_filled(const Batch& batch);

// Point `index` of a polygon's triangles: its own points first, then those
// filling added.
const _point2d& corner(const FlatPolygon& flat, const Outcome& outcome, int32_t index);

// The shortest text that reads back as the same double.
std::string format_number(double value);

}  // namespace polytess::cli
