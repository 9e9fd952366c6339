// JSON parsing with a position on every failure, and the reading of
// coordinate arrays that GeoJSON and ring arrays have in common.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "cli/readers.h"

namespace polytess::cli::detail {

// The document, or nothing after an error naming the line and column.
std::optional<nlohmann::json> parse_json(std::string_view text, const std::string& source,
                                         ReadResult& out);

// Reads `coords`, an array of rings of [x, y] (further ordinates ignored),
// into `polygon.rings`. `pointer` is the JSON pointer of `coords`. False after
// an error naming the ring and point.
bool read_json_rings(const nlohmann::json& coords, const std::string& pointer, Polygon& polygon,
                     ReadResult& out);

}  // namespace polytess::cli::detail
