#include "cli/json_input.h"

#include <cmath>

#include "cli/reader_parts.h"

namespace polytess::cli::detail {
namespace {

using nlohmann::json;

// The DOM builder, keeping where and why parsing stopped: nlohmann's own
// exceptions for out-of-range numbers carry no position.
class PositionedDomParser : public nlohmann::detail::json_sax_dom_parser<json> {
 public:
  explicit PositionedDomParser(json& result) : json_sax_dom_parser(result, false) {}

  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
    failed = true;
    this->position = position;
    if (error.id == 406) {
      why = "number " + token + " is out of range (not finite)";
    } else {
      why = error.what();
      // Drop nlohmann's "[json.exception.parse_error.101] parse error at line 1, column 2: ".
      if (const auto colon = why.find(": "); colon != std::string::npos) why.erase(0, colon + 2);
    }
    return false;
  }

  bool failed = false;
  std::size_t position = 0;
  std::string why;
};

std::string describe(const json& value) {
  if (value.is_string()) return "a string";
  if (value.is_boolean()) return "a boolean";
  if (value.is_null()) return "null";
  if (value.is_object()) return "an object";
  if (value.is_array()) return "an array";
  return "a number";
}

std::string at(const std::string& place, const std::string& pointer) {
  return place + " at " + pointer;
}

bool read_point(const json& point, const std::string& pointer, const Polygon& polygon,
                ReadResult& out, _point2d& into) {
  if (!point.is_array() || point.size() < 2) {
    add_error(out, polygon.source, at(polygon.place, pointer),
              "a position must be an array of at least two numbers, found " +
                  (point.is_array() ? "an array of " + std::to_string(point.size())
                                    : describe(point)));
    return false;
  }
  double xy[2];
  for (std::size_t k = 0; k < 2; ++k) {
    const std::string where = pointer + "/" + std::to_string(k);
    if (!point[k].is_number()) {
      add_error(out, polygon.source, at(polygon.place, where),
                "coordinate is " + describe(point[k]) + ", not a number");
      return false;
    }
    xy[k] = point[k].get<double>();
    if (!std::isfinite(xy[k])) {
      add_error(out, polygon.source, at(polygon.place, where), "coordinate is not finite");
      return false;
    }
  }
  into = {xy[0], xy[1]};
  return true;
}

}  // namespace

std::optional<json> parse_json(std::string_view text, const std::string& source,
                               ReadResult& out) {
  json result;
  PositionedDomParser parser(result);
  json::sax_parse(text.begin(), text.end(), &parser);
  if (!parser.failed) return result;
  // nlohmann counts the position one past the offending character.
  const std::size_t offset = parser.position > 0 ? parser.position - 1 : 0;
  add_error(out, source, line_column(text, offset), "malformed JSON: " + parser.why);
  return std::nullopt;
}

bool read_json_rings(const json& coords, const std::string& pointer, Polygon& polygon,
                     ReadResult& out) {
  if (!coords.is_array()) {
    add_error(out, polygon.source, at(polygon.place, pointer),
              "polygon coordinates must be an array of rings, found " + describe(coords));
    return false;
  }
  for (std::size_t r = 0; r < coords.size(); ++r) {
    const std::string ring_pointer = pointer + "/" + std::to_string(r);
    const json& ring = coords[r];
    if (!ring.is_array()) {
      add_error(out, polygon.source, at(polygon.place, ring_pointer),
                "a ring must be an array of positions, found " + describe(ring));
      return false;
    }
    Ring points(ring.size());
    for (std::size_t p = 0; p < ring.size(); ++p) {
      if (!read_point(ring[p], ring_pointer + "/" + std::to_string(p), polygon, out, points[p]))
        return false;
    }
    polygon.rings.push_back(std::move(points));
  }
  return true;
}

}  // namespace polytess::cli::detail
