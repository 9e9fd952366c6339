// The polygons tess reads, whatever the input format: rings of points with
// the place they came from, so that every message can point back at the file.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/k5_interface.h"

namespace polytess::cli {

using Ring = std::vector<_point2d>;

struct Polygon {
  std::string source;       // the file it was read from ("-" for standard input)
  std::string id;           // feature id or name, or its number; "#k" marks a part
  std::string place;        // where in the source, for messages
  std::vector<Ring> rings;  // outer first, then holes; closing points removed
  std::string layer = {};   // the source's layer, for sources that have layers
  std::shared_ptr<const std::string> crs = {};  // its coordinate system as WKT, when known
};

struct Diagnostic {
  enum class Level { warning, error };
  Level level;
  std::string message;  // names the source and the place
};

struct ReadResult {
  std::vector<Polygon> polygons;
  std::vector<Diagnostic> diagnostics;
  // Records read, for the progress line: GeoJSON features (a document that is
  // not a FeatureCollection is one), WKT geometries, ring arrays.
  std::size_t features = 0;
  bool has_errors() const;
};

// Reads GeoJSON, WKT or a JSON array of rings, told apart by content. Never
// throws on bad input: what cannot be read becomes an error diagnostic and the
// polygons that can be read are still returned.
ReadResult read_polygons(std::string_view text, const std::string& source_name);

// Supplies input: fills up to `size` bytes at `into` and says how many; 0 at the end.
using ByteSource = std::function<std::size_t(char* into, std::size_t size)>;
// Takes what has been read so far; false to stop reading.
using ResultTaker = std::function<bool(ReadResult&)>;

// Reads a GeoJSON document as it comes, with the messages of read_polygons:
// each feature of a FeatureCollection goes to `take` as soon as it is read,
// anything else when the document ends. Unlike the whole-text reader, a fault
// in the JSON keeps the features read before it.
void stream_geojson(const ByteSource& source, const std::string& source_name,
                    const ResultTaker& take);

}  // namespace polytess::cli
