// JSON parsing with a position on every failure, and the reading of
// coordinate arrays that GeoJSON and ring arrays have in common.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "cli/readers.h"

namespace polytess::cli::detail {

// Documents nested deeper than this are refused: a document is taken apart
// by recursion (see dismantle), and no format tess reads comes near it.
inline constexpr std::size_t max_json_depth = 1000;

// A parsed JSON document, dismantled when it goes (see dismantle), so that
// one half built when memory ran out can be unwound.
class JsonDocument {
 public:
  JsonDocument() = default;
  JsonDocument(JsonDocument&& other) noexcept : value_(std::move(other.value_)) {}
  JsonDocument& operator=(JsonDocument&&) = delete;
  ~JsonDocument();

  nlohmann::json& value() { return value_; }
  const nlohmann::json& operator*() const { return value_; }

 private:
  nlohmann::json value_;
};

// Numbers too large for a double are marked and read on, up to this many in a
// document; beyond it, the first one left ends the parse.
inline constexpr int max_overflows = 16;

// A parser's message with each marked number it quotes (a number too large
// for a double, as the parse marks it) put back as the number.
std::string with_marks_undone(std::string message);

// The document, or nothing after an error naming the line and column.
std::optional<JsonDocument> parse_json(std::string_view text, const std::string& source,
                                       ReadResult& out);

// Reads `coords`, an array of rings of [x, y] (further ordinates ignored),
// into `polygon.rings`. `pointer` is the JSON pointer of `coords`. False after
// an error naming the ring and point.
bool read_json_rings(const nlohmann::json& coords, const std::string& pointer, Polygon& polygon,
                     ReadResult& out);

}  // namespace polytess::cli::detail
