#include "cli/json_input.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "cli/json_value.h"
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
    this->token = token;
    overflow = error.id == 406;
    if (overflow) {
      why = "number " + token + " is out of range (not finite)";
    } else {
      why = error.what();
      // Drop nlohmann's "[json.exception.parse_error.101] parse error at line 1, column 2: ".
      if (const auto colon = why.find(": "); colon != std::string::npos) why.erase(0, colon + 2);
    }
    return false;
  }

  bool failed = false;
  bool overflow = false;  // a number too large for a double
  std::size_t position = 0;
  std::string token;
  std::string why;
};

// Numbers too large for a double stop nlohmann's parser, far from the feature
// they belong to. Such a number is replaced by a string carrying this mark and
// the number's text, so that the coordinate reader can name its place.
constexpr std::string_view overflow_mark = "\x01overflow:";

// The text with its overflowing numbers marked, and how to find a place of
// the original text in it.
class PatchedText {
 public:
  explicit PatchedText(std::string_view original) : text_(original) {}

  // Marks the overflowing `token` that ends at `end`; false when it is not there.
  bool mark_overflow(std::size_t end, const std::string& token) {
    const std::size_t start = end - std::min(end, token.size());
    if (text_.compare(start, token.size(), token) != 0) return false;
    const std::string marked = "\"\\u0001overflow:" + token + "\"";
    text_.replace(start, token.size(), marked);
    growth_.push_back({start, marked.size() - token.size()});
    return true;
  }

  // The offset in the original text of `offset` in this one.
  std::size_t original_offset(std::size_t offset) const {
    std::size_t shift = 0;
    for (const auto& [at, grown] : growth_) {
      if (at < offset) shift += grown;
    }
    return offset - std::min(offset, shift);
  }

  std::string_view text() const { return text_; }

 private:
  std::string text_;
  std::vector<std::pair<std::size_t, std::size_t>>
      growth_;  // (where, by how much), in patched offsets
};

// The offset of the first bracket that opens a level deeper than
// max_json_depth, or nothing; brackets inside strings do not count.
std::optional<std::size_t> too_deep(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_json_depth) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::nullopt;
}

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
    add_error(
        out, polygon.source, at(polygon.place, pointer),
        "a position must be an array of at least two numbers, found " +
            (point.is_array() ? "an array of " + std::to_string(point.size()) : describe(point)));
    return false;
  }
  double xy[2];
  for (std::size_t k = 0; k < 2; ++k) {
    const std::string where = pointer + "/" + std::to_string(k);
    if (point[k].is_string() && point[k].get_ref<const std::string&>().starts_with(overflow_mark)) {
      add_error(out, polygon.source, at(polygon.place, where),
                "coordinate " + point[k].get<std::string>().substr(overflow_mark.size()) +
                    " is not finite");
      return false;
    }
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

JsonDocument::~JsonDocument() { dismantle(value_); }

std::optional<JsonDocument> parse_json(std::string_view text, const std::string& source,
                                       ReadResult& out) {
  if (const auto deep = too_deep(text)) {
    add_error(out, source, line_column(text, *deep),
              "malformed JSON: nested more than " + std::to_string(max_json_depth) + " levels deep");
    return std::nullopt;
  }
  std::optional<PatchedText> patched;  // made at the first overflowing number
  for (int overflows = 0;; ++overflows) {
    const std::string_view current = patched ? patched->text() : text;
    JsonDocument result;
    PositionedDomParser parser(result.value());
    json::sax_parse(current.begin(), current.end(), &parser);
    if (!parser.failed) return std::optional<JsonDocument>(std::move(result));
    if (parser.overflow && overflows < max_overflows) {
      if (!patched) patched.emplace(text);
      if (patched->mark_overflow(parser.position, parser.token)) continue;
    }
    // nlohmann counts the position one past the offending character, or
    // past the whole number when it overflows.
    const std::size_t back = parser.overflow ? parser.token.size() : 1;
    std::size_t offset = parser.position - std::min(parser.position, back);
    if (patched) offset = patched->original_offset(offset);
    add_error(out, source, line_column(text, offset),
              "malformed JSON: " + with_marks_undone(parser.why));
    return std::nullopt;
  }
}

std::string with_marks_undone(std::string message) {
  // As the parser quotes it: the string's escape written out.
  constexpr std::string_view quoted_mark = "\"\\u0001overflow:";
  for (std::size_t at = message.find(quoted_mark); at != std::string::npos;
       at = message.find(quoted_mark, at)) {
    const std::size_t close = message.find('"', at + quoted_mark.size());
    if (close == std::string::npos) break;
    message.replace(at, close + 1 - at,
                    message.substr(at + quoted_mark.size(), close - at - quoted_mark.size()));
  }
  return message;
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
