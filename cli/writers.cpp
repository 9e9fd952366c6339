/*
 * Writes tesselated polygons as text in one of four formats. text_writer picks the writer; add
 * then takes one polygon at a time, and finish must follow the last add, because it closes the
 * JSON documents and is the only step that sends OBJ text to the output. Triangles hold point
 * indices, not coordinates. The polygon's own points and those made by filling share one index
 * range, which corner resolves, and triangle_at joins the module's and the added triangles in the
 * same way.
 */
#include "cli/writers.h"

#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stdexcept>

#include "cli/json_value.h"

namespace polytess::cli {

// The match is exact and case-sensitive: "obj" is accepted, "OBJ" gives nullopt.
std::optional<Format> parse_format(std::string_view name) {
  if (name == "json") return Format::json;
  if (name == "geojson") return Format::geojson;
  if (name == "obj") return Format::obj;
  if (name == "csv") return Format::csv;
  return std::nullopt;
}

std::string format_number(double value) {
  char buffer[32];
  // Without a precision, to_chars picks the shortest digits that round-trip, whatever the locale:
  // 0.1 gives "0.1" and 1.0 gives "1". The longest double takes 24 characters, so 32 bytes always
  // suffice and the error code needs no test. No terminator is written, hence the string built up
  // to result.ptr.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

bool any_filled(const Batch& batch) {
  for (const Outcome& outcome : batch.outcomes) {
    // Tests that filling is present, not that it added anything, so a polygon filled with zero
    // triangles counts too.
    if (outcome.diagnosis.filling) return true;
  }
  return false;
}

// With 4 own points, index 3 is the polygon's last one and index 5 is filling->points[1]. An index
// past the own points requires filling to be set, since the optional is read without a test. The
// reference points into flat or outcome and lives no longer than they do.
const _point2d& corner(const FlatPolygon& flat, const Outcome& outcome, int32_t index) {
  const std::size_t k = static_cast<std::size_t>(index);
  if (k < flat.points.size()) return flat.points[k];
  return outcome.diagnosis.filling->points[k - flat.points.size()];
}

namespace {

using nlohmann::json;

json point_json(const _point2d& p) { return json::array({p.x, p.y}); }

// Has static storage so that added_triangles can return a reference even when there is no filling.
const std::vector<host::Triangle> no_triangles;

// The triangles filling added to the polygon, none when it was not filled.
const std::vector<host::Triangle>& added_triangles(const Outcome& outcome) {
  return outcome.diagnosis.filling ? outcome.diagnosis.filling->triangles : no_triangles;
}

// The module's triangle k, or past them the added triangle k - module.size().
const host::Triangle& triangle_at(const Outcome& outcome, std::size_t k) {
  const std::size_t module = outcome.triangles.size();
  return k < module ? outcome.triangles[k] : added_triangles(outcome)[k - module];
}

// The validity check's findings about one polygon, as JSON fields.
void add_diagnosis(json& polygon, const Diagnosis& d) {
  // An unchecked polygon gets no "valid" field at all, which keeps "not checked" distinct from
  // false.
  if (d.validity.state != Validity::State::unchecked) {
    polygon["valid"] = d.validity.state == Validity::State::valid;
  }
  if (d.validity.state == Validity::State::invalid) {
    json invalid{{"reason", d.validity.reason}};
    // Declared after invalid, the guard is destroyed first, while invalid still exists, and this
    // also holds when an exception leaves the block.
    const DismantleOnExit free_invalid(invalid);
    if (d.validity.where) invalid["at"] = point_json(*d.validity.where);
    // This copies invalid, so polygon keeps its own value whatever the guard does to the local one
    // at the closing brace.
    polygon["invalid"] = invalid;
  }
  if (d.hint) polygon["hint"] = describe(*d.hint);
  if (!d.error.empty()) polygon["check_error"] = d.error;
  if (!d.repaired.empty()) polygon["repaired"] = d.repaired;
}

// Appends what filling added: its new points after the polygon's, its
// triangles after the module's, their number, and what the module's
// triangles cover too much.
void add_filling(json& polygon, const Outcome& outcome) {
  const std::optional<Filling>& filling = outcome.diagnosis.filling;
  if (!filling) return;
  // Must run after the polygon's own points are in the array: the first added point then sits at
  // index flat.points.size(), where corner and the added triangles expect it.
  for (const _point2d& p : filling->points) polygon["points"].push_back(point_json(p));
  for (const host::Triangle& t : filling->triangles)
    polygon["triangles"].push_back({t.a, t.b, t.c});
  polygon["added"] = filling->triangles.size();
  if (filling->excess > 0) polygon["excess"] = filling->excess;
}

// Builds one polygon at a time as a json value and writes it on a line of its own, so the whole
// document is never held in memory. Failed polygons get an object too. The default json object
// sorts its keys, so the order of the assignments in add does not show in the output.
class JsonWriter : public TriangleWriter {
 public:
  explicit JsonWriter(std::ostream& out) : out_(out) { out_ << "{\"polygons\":["; }

  // A filled polygon has "added" (0 when there was nothing to add), its
  // "triangles" and "points" extended with what filling made.

  void add(const Polygon& source, const FlatPolygon& flat, const Outcome& outcome) override {
    json polygon{{"source", source.source}};
    const DismantleOnExit free_polygon(polygon);
    if (!source.layer.empty()) polygon["layer"] = source.layer;
    polygon["id"] = source.id;
    polygon["points"] = json::array();
    for (const _point2d& p : flat.points) polygon["points"].push_back(point_json(p));
    polygon["rings"] = flat.counts;
    // Set before the loop so that a polygon without triangles shows an empty array instead of
    // lacking the field.
    polygon["triangles"] = json::array();
    for (const host::Triangle& t : outcome.triangles)
      polygon["triangles"].push_back({t.a, t.b, t.c});
    // The code is only reported for an outcome that is done; a fault is reported independently of
    // it.
    if (outcome.done && outcome.code != K5_OK) polygon["error"] = outcome.code;
    if (!outcome.fault.empty()) polygon["fault"] = outcome.fault;
    add_diagnosis(polygon, outcome.diagnosis);
    add_filling(polygon, outcome);
    // Indent -1 keeps the object on one line. The replace handler turns invalid UTF-8 in names
    // into U+FFFD, where the default handler would throw.
    out_ << (first_ ? "\n" : ",\n") << polygon.dump(-1, ' ', false, json::error_handler_t::replace);
    first_ = false;
  }

  void finish() override { out_ << "\n]}\n"; }

 private:
  std::ostream& out_;
  bool first_ = true;
};

// With filling marked, every triangle has the property "added".
class GeoJsonWriter : public TriangleWriter {
 public:
  GeoJsonWriter(std::ostream& out, bool mark_added) : out_(out), mark_added_(mark_added) {
    out_ << "{\"type\":\"FeatureCollection\",\"features\":[";
  }

  void add(const Polygon& polygon, const FlatPolygon& flat, const Outcome& outcome) override {
    const std::size_t module = outcome.triangles.size();
    // k runs on from the module's triangles into the added ones: with 2 and 1 of them, k = 2 is
    // the added triangle and gets "added" true.
    for (std::size_t k = 0; k < module + added_triangles(outcome).size(); ++k) {
      const host::Triangle& t = triangle_at(outcome, k);
      const _point2d& a = corner(flat, outcome, t.a);
      json properties{{"source", polygon.source}, {"polygon", polygon.id}, {"triangle", k}};
      const DismantleOnExit free_properties(properties);
      if (mark_added_) properties["added"] = k >= module;
      // GeoJSON wants a closed ring, so corner a is repeated as the fourth position. The outer
      // array is the list of rings, here just one.
      json feature{
          {"type", "Feature"},
          {"properties", properties},
          {"geometry",
           {{"type", "Polygon"},
            {"coordinates", json::array({json::array(
                                {point_json(a), point_json(corner(flat, outcome, t.b)),
                                 point_json(corner(flat, outcome, t.c)), point_json(a)})})}}}};
      const DismantleOnExit free_feature(feature);
      out_ << (first_ ? "\n" : ",\n")
           << feature.dump(-1, ' ', false, json::error_handler_t::replace);
      // Cleared per feature, not per polygon, so a polygon without triangles causes no stray
      // comma.
      first_ = false;
    }
  }

  void finish() override { out_ << "\n]}\n"; }

 private:
  std::ostream& out_;
  bool mark_added_;
  bool first_ = true;
};

// OBJ names end at white space.
std::string obj_name(const Polygon& polygon) {
  std::string name = polygon.source + ":" + polygon.id;
  for (char& c : name) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') c = '_';
  }
  return name;
}

// base is the OBJ number of the polygon's point 0: with base 5, triangle (0, 1, 2) becomes "f 5 6
// 7".
std::string obj_faces(const std::vector<host::Triangle>& triangles, std::size_t base) {
  std::string text;
  for (const host::Triangle& t : triangles) {
    text += "f " + std::to_string(base + static_cast<std::size_t>(t.a)) + " " +
            std::to_string(base + static_cast<std::size_t>(t.b)) + " " +
            std::to_string(base + static_cast<std::size_t>(t.c)) + "\n";
  }
  return text;
}

// The file starts with the number of polygons, known only at the end: the
// body waits in an unnamed temporary file until then. With filling marked,
// each object's faces come in two groups, "module" and "added", and the
// points filling made follow the polygon's own.
class ObjWriter : public TriangleWriter {
 public:
  ObjWriter(std::ostream& out, bool mark_added)
      : out_(out), mark_added_(mark_added), body_(std::tmpfile()) {
    // When a constructor throws, the destructor does not run, so fclose never sees the null
    // pointer.
    if (!body_) throw std::runtime_error("cannot make a temporary file for the OBJ output");
  }
  ~ObjWriter() override { std::fclose(body_); }

  void add(const Polygon& polygon, const FlatPolygon& flat, const Outcome& outcome) override {
    // Counted before the test below, so the header's number includes polygons left out: 3 polygons
    // with 1 failed give "3 polygons" and two objects.
    ++polygons_;
    if (!outcome.ok()) return;
    // Own points first, then the added ones, the order corner uses. Both face groups can therefore
    // share the same base_.
    std::vector<_point2d> points = flat.points;
    if (outcome.diagnosis.filling) {
      const std::vector<_point2d>& more = outcome.diagnosis.filling->points;
      points.insert(points.end(), more.begin(), more.end());
    }
    std::string text = "o " + obj_name(polygon) + "\n";
    for (const _point2d& p : points)
      text += "v " + format_number(p.x) + " " + format_number(p.y) + " 0\n";
    if (mark_added_) text += "g module\n";
    text += obj_faces(outcome.triangles, base_);
    if (mark_added_) text += "g added\n" + obj_faces(added_triangles(outcome), base_);
    // Advances only after the faces are written, and by the added points too: after a first
    // polygon with 4 own points and 1 added, base_ is 6.
    base_ += points.size();
    if (std::fwrite(text.data(), 1, text.size(), body_) != text.size())
      throw std::runtime_error("cannot write the OBJ output's temporary file");
  }

  void finish() override {
    out_ << "# tess: " << polygons_ << " polygons, z = 0\n";
    // Switching a stream from writing to reading needs a repositioning call, which this also
    // serves as.
    std::rewind(body_);
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, body_)) > 0;)
      out_.write(buffer, static_cast<std::streamsize>(n));
    // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart.
    if (std::ferror(body_)) throw std::runtime_error("cannot read the OBJ output's temporary file");
  }

 private:
  std::ostream& out_;
  bool mark_added_;
  std::FILE* body_;
  std::size_t polygons_ = 0;
  std::size_t base_ = 1;  // OBJ counts vertices from 1 across the whole file
};

// Quotes a field only if it holds a comma, quote or line break, and doubles the quotes inside: a"b
// becomes "a""b".
std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// With filling marked, a last column "added" is 1 for the triangles it added.
class CsvWriter : public TriangleWriter {
 public:
  CsvWriter(std::ostream& out, bool mark_added) : out_(out), mark_added_(mark_added) {
    out_ << "source,polygon,triangle,a,b,c,ax,ay,bx,by,cx,cy" << (mark_added ? ",added" : "")
         << "\n";
  }

  void add(const Polygon& polygon, const FlatPolygon& flat, const Outcome& outcome) override {
    const std::string names = csv_field(polygon.source) + "," + csv_field(polygon.id);
    const std::size_t module = outcome.triangles.size();
    for (std::size_t k = 0; k < module + added_triangles(outcome).size(); ++k) {
      const host::Triangle& t = triangle_at(outcome, k);
      out_ << names << "," << k << "," << t.a << "," << t.b << "," << t.c;
      // The order a, b, c must match the header's columns ax to cy.
      for (const int32_t index : {t.a, t.b, t.c}) {
        const _point2d& p = corner(flat, outcome, index);
        out_ << "," << format_number(p.x) << "," << format_number(p.y);
      }
      if (mark_added_) out_ << (k >= module ? ",1" : ",0");
      out_ << "\n";
    }
  }

  void finish() override {}

 private:
  std::ostream& out_;
  bool mark_added_;
};

}  // namespace

// JSON takes no mark_added, since its writer adds "added" to each filled polygon by itself. A
// value outside the enumerators gives null.
std::unique_ptr<TriangleWriter> text_writer(std::ostream& out, Format format, bool mark_added) {
  switch (format) {
    case Format::json:
      return std::make_unique<JsonWriter>(out);
    case Format::geojson:
      return std::make_unique<GeoJsonWriter>(out, mark_added);
    case Format::obj:
      return std::make_unique<ObjWriter>(out, mark_added);
    case Format::csv:
      return std::make_unique<CsvWriter>(out, mark_added);
  }
  return nullptr;
}

}  // namespace polytess::cli
