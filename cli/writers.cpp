#include "cli/writers.h"

#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stdexcept>

namespace polytess::cli {

std::optional<Format> parse_format(std::string_view name) {
  if (name == "json") return Format::json;
  if (name == "geojson") return Format::geojson;
  if (name == "obj") return Format::obj;
  if (name == "csv") return Format::csv;
  return std::nullopt;
}

std::string format_number(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

namespace {

using nlohmann::json;

json point_json(const _point2d& p) { return json::array({p.x, p.y}); }

class JsonWriter : public TriangleWriter {
 public:
  explicit JsonWriter(std::ostream& out) : out_(out) { out_ << "{\"polygons\":["; }

  void add(const Polygon& source, const FlatPolygon& flat, const Outcome& outcome) override {
    json polygon{{"source", source.source}};
    if (!source.layer.empty()) polygon["layer"] = source.layer;
    polygon["id"] = source.id;
    polygon["points"] = json::array();
    for (const _point2d& p : flat.points) polygon["points"].push_back(point_json(p));
    polygon["rings"] = flat.counts;
    polygon["triangles"] = json::array();
    for (const host::Triangle& t : outcome.triangles)
      polygon["triangles"].push_back({t.a, t.b, t.c});
    if (outcome.done && outcome.code != K5_OK) polygon["error"] = outcome.code;
    if (!outcome.fault.empty()) polygon["fault"] = outcome.fault;
    out_ << (first_ ? "\n" : ",\n") << polygon.dump(-1, ' ', false, json::error_handler_t::replace);
    first_ = false;
  }

  void finish() override { out_ << "\n]}\n"; }

 private:
  std::ostream& out_;
  bool first_ = true;
};

class GeoJsonWriter : public TriangleWriter {
 public:
  explicit GeoJsonWriter(std::ostream& out) : out_(out) {
    out_ << "{\"type\":\"FeatureCollection\",\"features\":[";
  }

  void add(const Polygon& polygon, const FlatPolygon& flat, const Outcome& outcome) override {
    const std::vector<_point2d>& points = flat.points;
    const std::vector<host::Triangle>& triangles = outcome.triangles;
    for (std::size_t k = 0; k < triangles.size(); ++k) {
      const host::Triangle& t = triangles[k];
      const _point2d& a = points[static_cast<std::size_t>(t.a)];
      json feature{{"type", "Feature"},
                   {"properties",
                    {{"source", polygon.source}, {"polygon", polygon.id}, {"triangle", k}}},
                   {"geometry",
                    {{"type", "Polygon"},
                     {"coordinates",
                      json::array({json::array(
                          {point_json(a), point_json(points[static_cast<std::size_t>(t.b)]),
                           point_json(points[static_cast<std::size_t>(t.c)]), point_json(a)})})}}}};
      out_ << (first_ ? "\n" : ",\n")
           << feature.dump(-1, ' ', false, json::error_handler_t::replace);
      first_ = false;
    }
  }

  void finish() override { out_ << "\n]}\n"; }

 private:
  std::ostream& out_;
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

// The file starts with the number of polygons, known only at the end: the
// body waits in an unnamed temporary file until then.
class ObjWriter : public TriangleWriter {
 public:
  explicit ObjWriter(std::ostream& out) : out_(out), body_(std::tmpfile()) {
    if (!body_) throw std::runtime_error("cannot make a temporary file for the OBJ output");
  }
  ~ObjWriter() override { std::fclose(body_); }

  void add(const Polygon& polygon, const FlatPolygon& flat, const Outcome& outcome) override {
    ++polygons_;
    if (!outcome.ok()) return;
    std::string text = "o " + obj_name(polygon) + "\n";
    for (const _point2d& p : flat.points)
      text += "v " + format_number(p.x) + " " + format_number(p.y) + " 0\n";
    for (const host::Triangle& t : outcome.triangles) {
      text += "f " + std::to_string(base_ + static_cast<std::size_t>(t.a)) + " " +
              std::to_string(base_ + static_cast<std::size_t>(t.b)) + " " +
              std::to_string(base_ + static_cast<std::size_t>(t.c)) + "\n";
    }
    base_ += flat.points.size();
    if (std::fwrite(text.data(), 1, text.size(), body_) != text.size())
      throw std::runtime_error("cannot write the OBJ output's temporary file");
  }

  void finish() override {
    out_ << "# tess: " << polygons_ << " polygons, z = 0\n";
    std::rewind(body_);
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, body_)) > 0;)
      out_.write(buffer, static_cast<std::streamsize>(n));
    if (std::ferror(body_)) throw std::runtime_error("cannot read the OBJ output's temporary file");
  }

 private:
  std::ostream& out_;
  std::FILE* body_;
  std::size_t polygons_ = 0;
  std::size_t base_ = 1;  // OBJ counts vertices from 1 across the whole file
};

std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

class CsvWriter : public TriangleWriter {
 public:
  explicit CsvWriter(std::ostream& out) : out_(out) {
    out_ << "source,polygon,triangle,a,b,c,ax,ay,bx,by,cx,cy\n";
  }

  void add(const Polygon& polygon, const FlatPolygon& flat, const Outcome& outcome) override {
    const std::vector<_point2d>& points = flat.points;
    const std::string names = csv_field(polygon.source) + "," + csv_field(polygon.id);
    const std::vector<host::Triangle>& triangles = outcome.triangles;
    for (std::size_t k = 0; k < triangles.size(); ++k) {
      const host::Triangle& t = triangles[k];
      out_ << names << "," << k << "," << t.a << "," << t.b << "," << t.c;
      for (const int32_t index : {t.a, t.b, t.c}) {
        const _point2d& p = points[static_cast<std::size_t>(index)];
        out_ << "," << format_number(p.x) << "," << format_number(p.y);
      }
      out_ << "\n";
    }
  }

  void finish() override {}

 private:
  std::ostream& out_;
};

}  // namespace

std::unique_ptr<TriangleWriter> text_writer(std::ostream& out, Format format) {
  switch (format) {
    case Format::json:
      return std::make_unique<JsonWriter>(out);
    case Format::geojson:
      return std::make_unique<GeoJsonWriter>(out);
    case Format::obj:
      return std::make_unique<ObjWriter>(out);
    case Format::csv:
      return std::make_unique<CsvWriter>(out);
  }
  return nullptr;
}

}  // namespace polytess::cli
