// Vector sources read through GDAL: any format it opens, /vsizip/ paths,
// folders of Shapefiles. Features are read one at a time, and GDAL's own
// messages name the file, the layer and the feature as ours do.
#pragma once

#include <string>
#include <vector>

#include "cli/inputs.h"

namespace polytess::cli {

struct GdalInputOptions {
  std::vector<std::string> layers;  // empty: every layer
  std::string where;                // an attribute filter, or empty
  std::string id_field;             // the attribute naming each polygon; empty: the feature id
  bool strict = false;
  bool quiet = false;
};

enum class GdalRead { good, bad, not_opened };

// Reads every polygon of the source at `path`: bad when something was (the
// errors printed; under `strict` reading ends at the first), not_opened, with
// nothing printed, when GDAL cannot open it as a vector source.
GdalRead read_gdal(const std::string& path, const GdalInputOptions& options,
                   const PolygonTaker& take, InputProgress& progress);

// The bytes of a source as GDAL sees it, for the progress line: a file's size
// (inside an archive for a /vsizip/ path), or the sum of the files a folder
// holds; 0 when it cannot be told.
std::uint64_t gdal_source_size(const std::string& path);

}  // namespace polytess::cli
