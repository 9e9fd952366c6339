// GeoJSON: Polygon, MultiPolygon, Feature, FeatureCollection and
// GeometryCollection. Each polygon becomes one Polygon, named after its
// feature; positions in messages are JSON pointers.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <istream>
#include <memory>
#include <optional>
#include <streambuf>
#include <type_traits>

#include "cli/json_input.h"
#include "cli/json_value.h"
#include "cli/reader_parts.h"

namespace polytess::cli::detail {
namespace {

using nlohmann::json;

struct Label {
  std::string id;
  std::string place;
};

// A name among the feature's properties, else its "id", else empty: names
// are what a reader of the stats and the drawing recognises.
std::string feature_name(const json& feature) {
  if (const auto properties = feature.find("properties");
      properties != feature.end() && properties->is_object()) {
    for (const char* key : {"name", "NAME", "Name", "ADMIN", "admin", "title"}) {
      const auto name = properties->find(key);
      if (name != properties->end() && name->is_string()) return name->get<std::string>();
    }
  }
  if (const auto id = feature.find("id"); id != feature.end()) {
    if (id->is_string()) return id->get<std::string>();
    if (id->is_number()) return id->dump();
  }
  return "";
}

class GeoJsonReader {
 public:
  GeoJsonReader(const std::string& source, ReadResult& out) : source_(source), out_(out) {}

  void read_document(const json& document) {
    if (!document.is_object()) {
      add_error(out_, source_, "/", "a GeoJSON document must be an object");
      return;
    }
    const std::string type = type_of(document, "", "document");
    if (type != "FeatureCollection") ++out_.features;
    if (type == "FeatureCollection") {
      read_feature_collection(document);
    } else if (type == "Feature") {
      read_feature(document, "", {"feature", "feature"});
    } else if (!type.empty()) {
      read_grouped(document, "", {"geometry", "geometry"});
    }
  }

 private:
  // The "type" member, or empty after an error.
  std::string type_of(const json& object, const std::string& pointer, const std::string& place) {
    const auto type = object.find("type");
    if (type == object.end() || !type->is_string()) {
      add_error(out_, source_, place + " at " + (pointer.empty() ? "/" : pointer),
                "a GeoJSON object needs a string member \"type\"");
      return "";
    }
    return type->get<std::string>();
  }

  void read_feature_collection(const json& collection) {
    const auto features = collection.find("features");
    if (features == collection.end() || !features->is_array()) {
      add_error(out_, source_, "FeatureCollection", "\"features\" must be an array");
      return;
    }
    for (std::size_t n = 0; n < features->size(); ++n) read_member(n, (*features)[n]);
  }

 public:
  // Reads the feature at `n` of a FeatureCollection's "features".
  void read_member(std::size_t n, const json& feature) {
    const std::string pointer = "/features/" + std::to_string(n);
    const std::string number = "feature " + std::to_string(n + 1);
    ++out_.features;
    if (!feature.is_object()) {
      add_error(out_, source_, number + " at " + pointer, "a feature must be an object");
      return;
    }
    const std::string name = feature_name(feature);
    const Label label{name.empty() ? number : name,
                      name.empty() ? number : number + " \"" + name + "\""};
    if (type_of(feature, pointer, label.place) == "Feature")
      read_feature(feature, pointer, label);
    else
      add_error(out_, source_, label.place + " at " + pointer, "expected a Feature");
  }

 private:
  void read_feature(const json& feature, const std::string& pointer, Label label) {
    if (pointer.empty()) {
      if (const std::string name = feature_name(feature); !name.empty()) {
        label = {name, "feature \"" + name + "\""};
      }
    }
    const auto geometry = feature.find("geometry");
    if (geometry == feature.end()) {
      add_error(out_, source_, label.place + " at " + pointer, "a Feature needs a \"geometry\"");
    } else if (geometry->is_null()) {
      add_warning(out_, source_, label.place, "no geometry; skipped");
    } else {
      read_grouped(*geometry, pointer + "/geometry", label);
    }
  }

  // Reads one geometry; when it yields several polygons their ids get "#k".
  void read_grouped(const json& geometry, const std::string& pointer, const Label& label) {
    const std::size_t first = out_.polygons.size();
    read_geometry(geometry, pointer, label, 0);
    if (out_.polygons.size() - first < 2) return;
    for (std::size_t k = first; k < out_.polygons.size(); ++k) {
      out_.polygons[k].id += "#" + std::to_string(k - first + 1);
    }
  }

  void read_geometry(const json& geometry, const std::string& pointer, const Label& label,
                     int depth) {
    const std::string where = label.place + " at " + (pointer.empty() ? "/" : pointer);
    if (!geometry.is_object()) {
      add_error(out_, source_, where, "a geometry must be an object");
      return;
    }
    const std::string type = type_of(geometry, pointer, label.place);
    if (type.empty()) return;
    if (type == "GeometryCollection") {
      read_geometry_collection(geometry, pointer, label, depth);
      return;
    }
    static constexpr std::array<const char*, 4> arealess{"Point", "MultiPoint", "LineString",
                                                         "MultiLineString"};
    for (const char* kind : arealess) {
      if (type == kind) {
        add_warning(out_, source_, where, "a " + type + " encloses no area; skipped");
        return;
      }
    }
    if (type != "Polygon" && type != "MultiPolygon") {
      add_error(out_, source_, where, "unknown geometry type \"" + type + "\"");
      return;
    }
    const auto coords = geometry.find("coordinates");
    if (coords == geometry.end() || !coords->is_array()) {
      add_error(out_, source_, where, "a " + type + " needs an array \"coordinates\"");
      return;
    }
    const std::string coords_pointer = pointer + "/coordinates";
    if (type == "Polygon") {
      read_polygon(*coords, coords_pointer, label);
      return;
    }
    for (std::size_t k = 0; k < coords->size(); ++k) {
      read_polygon((*coords)[k], coords_pointer + "/" + std::to_string(k), label);
    }
  }

  void read_geometry_collection(const json& collection, const std::string& pointer,
                                const Label& label, int depth) {
    const auto members = collection.find("geometries");
    if (members == collection.end() || !members->is_array()) {
      add_error(out_, source_, label.place + " at " + (pointer.empty() ? "/" : pointer),
                "a GeometryCollection needs an array \"geometries\"");
      return;
    }
    if (depth >= max_nesting) {
      add_error(out_, source_, label.place + " at " + pointer,
                "GeometryCollections nested more than " + std::to_string(max_nesting) + " deep");
      return;
    }
    for (std::size_t k = 0; k < members->size(); ++k) {
      read_geometry((*members)[k], pointer + "/geometries/" + std::to_string(k), label, depth + 1);
    }
  }

  void read_polygon(const json& coords, const std::string& pointer, const Label& label) {
    Polygon polygon{source_, label.id, label.place, {}};
    if (!read_json_rings(coords, pointer, polygon, out_)) return;
    polygon.place += " at " + pointer;
    finish_polygon(std::move(polygon), out_);
  }

  const std::string& source_;
  ReadResult& out_;
};

// The input as the parser gets it: read in chunks from the source, numbers
// too large for a double replaced by a marked string (as the whole-text parse
// does), and enough of the original kept to name the line and column of a
// fault near the current position. It ends at the first bracket nested
// deeper than max_json_depth, as values are taken apart by recursion.
class MarkingBuffer : public std::streambuf {
 public:
  explicit MarkingBuffer(const ByteSource& source) : source_(source) {}

  // The first character of the number whose mark starts at `offset` of the
  // marked stream, if one does.
  std::optional<char> number_marked_at(std::size_t offset) const {
    for (std::size_t k = 0; k < growth_.size(); ++k) {
      if (growth_[k].first == offset) return first_digits_[k];
    }
    return std::nullopt;
  }

  // The original offset just past the number the `k`-th mark (from 0) stands for.
  std::size_t marked_end(std::size_t k) const {
    return marked_ends_.empty() ? 0 : marked_ends_[std::min(k, marked_ends_.size() - 1)];
  }

  // The original offset of the bracket nested too deep, if the input has one.
  std::optional<std::size_t> too_deep_at() const { return too_deep_at_; }

  // The original offset of `offset` in the marked stream.
  std::size_t original_offset(std::size_t offset) const {
    std::size_t shift = 0;
    for (const auto& [at, grown] : growth_) {
      if (at < offset) shift += grown;
    }
    return offset - std::min(offset, shift);
  }

  // "line L, column C" of an original offset at or after the window's start.
  std::string line_column(std::size_t offset) const {
    offset = std::clamp(offset, window_start_, window_start_ + window_.size());
    const std::string_view before = std::string_view(window_).substr(0, offset - window_start_);
    const std::size_t line =
        1 + lines_before_window_ +
        static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t newline = before.rfind('\n');
    std::size_t column = offset + 1;
    if (newline != std::string_view::npos)
      column = offset - (window_start_ + newline);
    else if (newline_before_window_)
      column = offset - *newline_before_window_;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
  }

 protected:
  int_type underflow() override {
    while (marked_.empty() && !ended_) fill();
    if (marked_.empty()) return traits_type::eof();
    chunk_.swap(marked_);
    marked_.clear();
    emitted_ += chunk_.size();
    setg(chunk_.data(), chunk_.data(), chunk_.data() + chunk_.size());
    return traits_type::to_int_type(chunk_.front());
  }

 private:
  // Where a number's text has got to, as JSON writes numbers.
  enum class Number { minus, zero, digits, point, fraction, e, e_sign, e_digits };

  // The state after `c`, or nothing when `c` is no part of the number: the
  // parser ends a number there too ("01" is two numbers, "1." a fault).
  static std::optional<Number> after(Number state, char c) {
    const bool digit = c >= '0' && c <= '9';
    const bool e = c == 'e' || c == 'E';
    switch (state) {
      case Number::minus:
        if (c == '0') return Number::zero;
        if (digit) return Number::digits;
        return std::nullopt;
      case Number::zero:
      case Number::digits:
        if (digit && state == Number::digits) return Number::digits;
        if (c == '.') return Number::point;
        if (e) return Number::e;
        return std::nullopt;
      case Number::point:
      case Number::fraction:
        if (digit) return Number::fraction;
        if (e && state == Number::fraction) return Number::e;
        return std::nullopt;
      case Number::e:
        if (c == '+' || c == '-') return Number::e_sign;
        [[fallthrough]];
      case Number::e_sign:
      case Number::e_digits:
        if (digit) return Number::e_digits;
        return std::nullopt;
    }
    return std::nullopt;
  }

  // Whether a number may end in `state`; one that ends elsewhere is a fault
  // the parser names, and passes on as it is.
  static bool complete(Number state) {
    return state == Number::zero || state == Number::digits || state == Number::fraction ||
           state == Number::e_digits;
  }

  // Reads the next chunk of the source into `marked_`. Most of it passes on
  // unchanged, in stretches; only a number that overflows is replaced, and
  // a number the chunk cuts off waits in `carried_` for its end.
  void fill() {
    char raw[1 << 16];
    const std::size_t n = source_(raw, sizeof raw);
    if (n == 0) {
      end_input();
      return;
    }
    keep_in_window(std::string_view(raw, n));
    const std::size_t start = window_start_ + window_.size() - n;
    chunk_start_ = start;
    const std::string_view chunk(raw, n);
    std::size_t run = 0;  // where the stretch not yet passed on starts
    for (std::size_t i = 0; i < n; ++i) {
      const char c = raw[i];
      if (in_number_) {
        if (const auto next = after(number_, c)) {
          number_ = *next;
          ++number_length_;
          exponent_ = exponent_ || number_ == Number::e;
          continue;
        }
        end_number(chunk, run, i);
      }
      if (in_string_) {
        if (escaped_)
          escaped_ = false;
        else if (c == '\\')
          escaped_ = true;
        else if (c == '"')
          in_string_ = false;
      } else if (c == '"') {
        in_string_ = true;
      } else if (c == '-' || (c >= '0' && c <= '9')) {
        in_number_ = true;
        number_ = c == '-' ? Number::minus : c == '0' ? Number::zero : Number::digits;
        number_start_ = i;
        number_length_ = 1;
        exponent_ = false;
      } else if (c == '[' || c == '{') {
        if (++depth_ > max_json_depth) {
          marked_.append(chunk.substr(run, i - run));
          too_deep_at_ = start + i;
          ended_ = true;
          return;
        }
      } else if ((c == ']' || c == '}') && depth_ > 0) {
        --depth_;
      }
    }
    const std::size_t held = in_number_ ? number_start_ : n;
    marked_.append(chunk.substr(run, held - run));
    if (in_number_) {
      carried_.append(chunk.substr(held));
      number_start_ = 0;  // in the next chunk it goes on from the start
    }
  }

  void end_input() {
    chunk_start_ = window_start_ + window_.size();
    if (in_number_) {
      std::size_t run = 0;
      end_number({}, run, 0);
    }
    ended_ = true;
  }

  // The number that ends at `end` of `chunk` (its start carried over from
  // earlier chunks when `carried_` holds some) passes on, marked when it is
  // too large for a double; `run` moves past it when it is replaced.
  void end_number(std::string_view chunk, std::size_t& run, std::size_t end) {
    in_number_ = false;
    const std::string_view here = chunk.substr(number_start_, end - number_start_);
    // Without an exponent it takes over 300 digits to overflow, so most
    // numbers need no conversion.
    if (marks_ < max_overflows && complete(number_) && (exponent_ || number_length_ >= 300)) {
      const std::string text = carried_ + std::string(here);
      if (overflows(text)) {
        const std::string marked = "\"\\u0001overflow:" + text + "\"";
        marked_.append(chunk.substr(run, number_start_ - run));
        growth_.push_back({emitted_ + marked_.size(), marked.size() - text.size()});
        marked_ends_.push_back(chunk_start_ + end);
        first_digits_.push_back(text.front());
        marked_ += marked;
        ++marks_;
        run = end;
        carried_.clear();
        return;
      }
    }
    marked_ += carried_;  // what came before this chunk's stretch
    carried_.clear();
  }

  // Whether the number's text is too large for a double.
  static bool overflows(const std::string& number) {
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    return end == number.c_str() + number.size() && std::isinf(value);
  }

  // Keeps the last stretch of the original text, and what came before it counted.
  void keep_in_window(std::string_view raw) {
    constexpr std::size_t keep = 1 << 20;
    window_.append(raw);
    if (window_.size() <= 2 * keep) return;
    const std::string_view dropped = std::string_view(window_).substr(0, window_.size() - keep);
    lines_before_window_ +=
        static_cast<std::size_t>(std::count(dropped.begin(), dropped.end(), '\n'));
    if (const std::size_t newline = dropped.rfind('\n'); newline != std::string_view::npos)
      newline_before_window_ = window_start_ + newline;
    window_start_ += dropped.size();
    window_.erase(0, dropped.size());
  }

  const ByteSource& source_;
  std::string chunk_;    // what the parser reads now
  std::string marked_;   // the next chunk, being made
  std::string carried_;  // the start of a number the last chunk cut off
  bool in_number_ = false;
  Number number_ = Number::zero;
  std::size_t number_start_ = 0;   // in the chunk being read
  std::size_t number_length_ = 0;  // carried characters included
  bool exponent_ = false;
  bool in_string_ = false;
  bool escaped_ = false;
  bool ended_ = false;
  std::size_t depth_ = 0;  // brackets open outside strings
  std::optional<std::size_t> too_deep_at_;
  int marks_ = 0;
  std::size_t emitted_ = 0;  // marked characters handed to the parser before `marked_`
  std::vector<std::pair<std::size_t, std::size_t>> growth_;  // (where, by how much), marked offsets
  std::vector<std::size_t> marked_ends_;  // original offsets just past each marked number
  std::vector<char> first_digits_;        // the first character of each marked number
  std::size_t chunk_start_ = 0;           // the original offset of the chunk being read
  std::string window_;
  std::size_t window_start_ = 0;
  std::size_t lines_before_window_ = 0;
  std::optional<std::size_t> newline_before_window_;
};

// The source without a leading UTF-8 byte order mark, which is no part of
// the document: positions count from after it, as in the whole-text reader.
class WithoutByteOrderMark {
 public:
  explicit WithoutByteOrderMark(const ByteSource& source) : source_(source) {}

  std::size_t operator()(char* into, std::size_t size) {
    if (!checked_) take_lead();
    if (lead_.empty()) return source_(into, size);
    const std::size_t n = std::min(size, lead_.size());
    std::copy_n(lead_.data(), n, into);
    lead_.erase(0, n);
    return n;
  }

 private:
  // Reads the first three bytes, which the source may give one at a time.
  void take_lead() {
    checked_ = true;
    char bytes[3];
    std::size_t n = 0;
    for (std::size_t got; n < sizeof bytes && (got = source_(bytes + n, sizeof bytes - n)) > 0;)
      n += got;
    lead_.assign(bytes, n);
    if (lead_ == "\xEF\xBB\xBF") lead_.clear();
  }

  const ByteSource& source_;
  bool checked_ = false;
  std::string lead_;  // read to look for the mark, not yet handed on
};

// The SAX events of a GeoJSON document: each element of a FeatureCollection's
// "features" is built alone and read as soon as it ends; the rest of the
// document is built whole and read at its end, as the whole-text reader does.
// When "features" comes before "type", its elements wait for the end.
class StreamingHandler {
 public:
  StreamingHandler(const std::string& source, MarkingBuffer& buffer, const ResultTaker& take)
      : source_(source), buffer_(buffer), take_(take), reader_(source, pending_) {}
  // Values half built when memory ran out are taken apart without asking for more.
  ~StreamingHandler() {
    if (builder_) dismantle(builder_->value);
    dismantle(document_);
  }
  StreamingHandler(const StreamingHandler&) = delete;
  StreamingHandler& operator=(const StreamingHandler&) = delete;

  bool null() { return value(nullptr); }
  bool boolean(bool v) { return value(v); }
  bool number_integer(json::number_integer_t v) { return value(v); }
  bool number_unsigned(json::number_unsigned_t v) { return value(v); }
  bool number_float(json::number_float_t v, const std::string&) { return value(v); }
  bool string(std::string& v) {
    if (is_marked(v)) ++marks_seen_;
    return value(v);
  }
  bool binary(json::binary_t& v) { return value(json::binary(v)); }

  // A marked number where a key belongs: the whole-text parser stops at the
  // number, which cannot be a key.
  bool key(std::string& k) {
    if (is_marked(k)) {
      const std::size_t end = buffer_.marked_end(marks_seen_);
      add_error(pending_, source_, buffer_.line_column(end - std::min<std::size_t>(end, 1)),
                "malformed JSON: syntax error while parsing object key - unexpected number "
                "literal; expected string literal");
      hand_on();
      return false;
    }
    if (builder_) return builder_->parser.key(k);
    key_ = k;
    return true;
  }

  bool start_object(std::size_t n) { return start(true, n); }
  bool start_array(std::size_t n) { return start(false, n); }
  bool end_object() { return end(true); }
  bool end_array() { return end(false); }

  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
    // The input ended at a bracket nested too deep, which the whole-text
    // reader names before any other fault.
    if (const auto deep = buffer_.too_deep_at()) {
      add_error(
          pending_, source_, buffer_.line_column(*deep),
          "malformed JSON: nested more than " + std::to_string(max_json_depth) + " levels deep");
      hand_on();
      return false;
    }
    const bool overflow = error.id == 406;
    std::string why;
    if (overflow) {
      why = "number " + token + " is out of range (not finite)";
    } else {
      why = error.what();
      if (const auto colon = why.find(": "); colon != std::string::npos) why.erase(0, colon + 2);
      // A marked number out of place is, to the whole-text parser, a number.
      constexpr std::string_view string_found = "unexpected string literal";
      if (token.starts_with("\"\\u0001overflow:"))
        if (const auto at = why.find(string_found); at != std::string::npos)
          why.replace(at, string_found.size(), "unexpected number literal");
    }
    const std::size_t back = overflow ? token.size() : 1;
    const std::size_t at = position - std::min(position, back);
    // The parser quotes what it read up to the fault; when that ends on the
    // opening quote of a marked number, the input there is the number's first
    // character.
    if (const auto first = buffer_.number_marked_at(at); first && !overflow) {
      if (const auto excerpt = why.find("; last read: '"); excerpt != std::string::npos) {
        const std::size_t end = excerpt + 14 + token.size();
        if (end < why.size() && why[end] == '\'' && why[end - 1] == '"') why[end - 1] = *first;
      }
    }
    const std::size_t offset = buffer_.original_offset(at);
    add_error(pending_, source_, buffer_.line_column(offset),
              "malformed JSON: " + with_marks_undone(why));
    hand_on();
    return false;
  }

  // After the last event: what was not read as it came is read now.
  void finish() {
    if (stopped_) return;
    if (!features_streamed_) reader_.read_document(document_);
    hand_on();
  }

  bool stopped() const { return stopped_; }

  static bool is_marked(const std::string& text) { return text.starts_with("\x01overflow:"); }

 private:
  struct Builder {
    json value;
    nlohmann::detail::json_sax_dom_parser<json> parser{value, false};
  };

  enum class Role { document, member, feature };

  bool start(bool object, std::size_t n) {
    if (builder_) {
      ++depth_;
      return object ? builder_->parser.start_object(n) : builder_->parser.start_array(n);
    }
    if (depth_ == 0 && object) {
      document_ = json::object();
      depth_ = 1;
      return true;
    }
    const bool features = depth_ == 1 && !object && key_ == "features";
    const bool stream = features && type_ == std::optional<std::string>("FeatureCollection");
    const bool wait = features && !type_.has_value();
    if (stream || wait) {
      if (wait) document_["features"] = json::array();
      features_streamed_ = stream;
      depth_ = 2;
      return true;
    }
    begin_builder();
    ++depth_;
    return object ? builder_->parser.start_object(n) : builder_->parser.start_array(n);
  }

  bool end(bool object) {
    if (builder_) {
      const bool ok = object ? builder_->parser.end_object() : builder_->parser.end_array();
      if (--depth_ == builder_depth_) return complete();
      return ok;
    }
    --depth_;
    return true;
  }

  // A scalar: part of what is being built, or a whole value of its own.
  template <class Value>
  bool value(Value&& v) {
    if (builder_) {
      if constexpr (std::is_same_v<std::decay_t<Value>, json>) {
        builder_->parser.binary(v.get_binary());
      } else if constexpr (std::is_same_v<std::decay_t<Value>, std::nullptr_t>) {
        builder_->parser.null();
      } else if constexpr (std::is_same_v<std::decay_t<Value>, bool>) {
        builder_->parser.boolean(v);
      } else if constexpr (std::is_same_v<std::decay_t<Value>, std::string>) {
        builder_->parser.string(v);
      } else if constexpr (std::is_same_v<std::decay_t<Value>, json::number_float_t>) {
        builder_->parser.number_float(v, "");
      } else if constexpr (std::is_same_v<std::decay_t<Value>, json::number_unsigned_t>) {
        builder_->parser.number_unsigned(v);
      } else {
        builder_->parser.number_integer(v);
      }
      return true;
    }
    if (depth_ == 1 && key_ == "type" && std::is_same_v<std::decay_t<Value>, std::string>)
      type_ = json(v).template get<std::string>();
    json whole(std::forward<Value>(v));
    return place(whole);
  }

  void begin_builder() {
    builder_ = std::make_unique<Builder>();
    builder_depth_ = depth_;
  }

  // The value just built is whole.
  bool complete() {
    json value = std::move(builder_->value);
    DismantleOnExit gone(value);
    builder_.reset();
    return place(value);
  }

  // Puts a whole value where it belongs (moving it there), or reads it when
  // it is a feature.
  bool place(json& value) {
    if (depth_ == 0) {
      document_ = std::move(value);
      return true;
    }
    if (depth_ == 1) {
      document_[key_] = std::move(value);
      return true;
    }
    // An element of "features".
    if (!features_streamed_) {
      document_["features"].push_back(std::move(value));
      return true;
    }
    reader_.read_member(next_feature_++, value);
    return hand_on();
  }

  // Hands what has been read so far on; false once the taker wants no more.
  bool hand_on() {
    if (pending_.polygons.empty() && pending_.diagnostics.empty() && pending_.features == 0)
      return true;
    if (!take_(pending_)) stopped_ = true;
    pending_ = {};
    return !stopped_;
  }

  const std::string& source_;
  MarkingBuffer& buffer_;
  const ResultTaker& take_;
  ReadResult pending_;
  GeoJsonReader reader_;
  json document_;
  std::unique_ptr<Builder> builder_;
  int depth_ = 0;
  int builder_depth_ = 0;
  std::string key_;
  std::optional<std::string> type_;
  bool features_streamed_ = false;
  std::size_t next_feature_ = 0;
  std::size_t marks_seen_ = 0;  // marked numbers the parser has handed over
  bool stopped_ = false;
};

}  // namespace

void read_geojson(std::string_view text, const std::string& source, ReadResult& out) {
  if (const auto document = parse_json(text, source, out)) {
    GeoJsonReader(source, out).read_document(**document);
  }
}

}  // namespace polytess::cli::detail

namespace polytess::cli {

void stream_geojson(const ByteSource& source, const std::string& name, const ResultTaker& take) {
  const ByteSource unmarked = detail::WithoutByteOrderMark(source);
  detail::MarkingBuffer buffer(unmarked);
  std::istream in(&buffer);
  detail::StreamingHandler handler(name, buffer, take);
  if (nlohmann::json::sax_parse(in, &handler)) handler.finish();
}

}  // namespace polytess::cli
