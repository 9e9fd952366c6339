// The polygons tess reads, whatever the input format: rings of points with
// the place they came from, so that every message can point back at the file.
#pragma once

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
  bool has_errors() const;
};

// Reads GeoJSON, WKT or a JSON array of rings, told apart by content. Never
// throws on bad input: what cannot be read becomes an error diagnostic and the
// polygons that can be read are still returned.
ReadResult read_polygons(std::string_view text, const std::string& source_name);

}  // namespace polytess::cli
