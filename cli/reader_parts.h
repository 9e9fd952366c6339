// What the format readers share: the text position helper, message building
// and the final clean-up every polygon passes through.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cli/readers.h"

namespace polytess::cli::detail {

// GeometryCollections nested deeper than this are refused, so that hostile
// input cannot exhaust the stack.
inline constexpr int max_nesting = 64;

// "line L, column C" of byte `offset` in `text`, both counted from 1.
std::string line_column(std::string_view text, std::size_t offset);

void add_error(ReadResult& out, const std::string& source, const std::string& place,
               const std::string& what);
void add_warning(ReadResult& out, const std::string& source, const std::string& place,
                 const std::string& what);

// Drops each ring's closing point, warns about rings too short to enclose
// anything, and appends the polygon unless it has no rings at all.
void finish_polygon(Polygon polygon, ReadResult& out);

void read_geojson(std::string_view text, const std::string& source, ReadResult& out);
void read_ring_array(std::string_view text, const std::string& source, ReadResult& out);
void read_wkt(std::string_view text, const std::string& source, ReadResult& out);

}  // namespace polytess::cli::detail
