// Triangles written through GDAL: one feature per triangle, with the file
// and layer it came from, its polygon's id and its index in the polygon, in
// the coordinate system of the input layer.
#pragma once

#include <memory>
#include <string>

#include "cli/output_file.h"
#include "cli/writers.h"

namespace polytess::cli {

// The GDAL driver a file name calls for by its extension (.gpkg, .fgb, .shp,
// .geojson), or empty.
std::string driver_for_extension(const std::string& path);

// Whether GDAL has a vector driver of this name that creates files.
bool is_gdal_vector_writer(const std::string& driver);

// Writes into `output`, which must be made for a writer by path; finish()
// completes the dataset, and the caller then commits `output`. With
// `mark_added` (--fill-gaps), the triangles filling added follow the
// module's, and a field "added" tells them apart.
std::unique_ptr<TriangleWriter> gdal_writer(OutputFile& output, const std::string& driver,
                                            bool quiet, bool mark_added = false);

}  // namespace polytess::cli
