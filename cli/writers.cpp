#include "cli/writers.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <ostream>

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

void write_json(std::ostream& out, const Batch& batch) {
  out << "{\"polygons\":[";
  for (std::size_t i = 0; i < batch.polygons.size(); ++i) {
    const FlatPolygon& flat = batch.flats[i];
    const Outcome& outcome = batch.outcomes[i];
    json polygon{{"source", batch.polygons[i].source}, {"id", batch.polygons[i].id}};
    polygon["points"] = json::array();
    for (const _point2d& p : flat.points) polygon["points"].push_back(point_json(p));
    polygon["rings"] = flat.counts;
    polygon["triangles"] = json::array();
    for (const host::Triangle& t : outcome.triangles)
      polygon["triangles"].push_back({t.a, t.b, t.c});
    if (outcome.done && outcome.code != K5_OK) polygon["error"] = outcome.code;
    if (!outcome.fault.empty()) polygon["fault"] = outcome.fault;
    out << (i == 0 ? "\n" : ",\n") << polygon.dump(-1, ' ', false, json::error_handler_t::replace);
  }
  out << "\n]}\n";
}

void write_geojson(std::ostream& out, const Batch& batch) {
  out << "{\"type\":\"FeatureCollection\",\"features\":[";
  bool first = true;
  for (std::size_t i = 0; i < batch.polygons.size(); ++i) {
    const std::vector<_point2d>& points = batch.flats[i].points;
    const std::vector<host::Triangle>& triangles = batch.outcomes[i].triangles;
    for (std::size_t k = 0; k < triangles.size(); ++k) {
      const host::Triangle& t = triangles[k];
      const _point2d& a = points[static_cast<std::size_t>(t.a)];
      json feature{{"type", "Feature"},
                   {"properties",
                    {{"source", batch.polygons[i].source},
                     {"polygon", batch.polygons[i].id},
                     {"triangle", k}}},
                   {"geometry",
                    {{"type", "Polygon"},
                     {"coordinates",
                      json::array({json::array(
                          {point_json(a), point_json(points[static_cast<std::size_t>(t.b)]),
                           point_json(points[static_cast<std::size_t>(t.c)]), point_json(a)})})}}}};
      out << (first ? "\n" : ",\n") << feature.dump(-1, ' ', false, json::error_handler_t::replace);
      first = false;
    }
  }
  out << "\n]}\n";
}

// OBJ names end at white space.
std::string obj_name(const Polygon& polygon) {
  std::string name = polygon.source + ":" + polygon.id;
  for (char& c : name) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') c = '_';
  }
  return name;
}

void write_obj(std::ostream& out, const Batch& batch) {
  out << "# tess: " << batch.polygons.size() << " polygons, z = 0\n";
  std::size_t base = 1;  // OBJ counts vertices from 1 across the whole file
  for (std::size_t i = 0; i < batch.polygons.size(); ++i) {
    if (!batch.outcomes[i].ok()) continue;
    const std::vector<_point2d>& points = batch.flats[i].points;
    out << "o " << obj_name(batch.polygons[i]) << "\n";
    for (const _point2d& p : points)
      out << "v " << format_number(p.x) << " " << format_number(p.y) << " 0\n";
    for (const host::Triangle& t : batch.outcomes[i].triangles) {
      out << "f " << base + static_cast<std::size_t>(t.a) << " "
          << base + static_cast<std::size_t>(t.b) << " " << base + static_cast<std::size_t>(t.c)
          << "\n";
    }
    base += points.size();
  }
}

std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

void write_csv(std::ostream& out, const Batch& batch) {
  out << "source,polygon,triangle,a,b,c,ax,ay,bx,by,cx,cy\n";
  for (std::size_t i = 0; i < batch.polygons.size(); ++i) {
    const std::vector<_point2d>& points = batch.flats[i].points;
    const std::string names =
        csv_field(batch.polygons[i].source) + "," + csv_field(batch.polygons[i].id);
    const std::vector<host::Triangle>& triangles = batch.outcomes[i].triangles;
    for (std::size_t k = 0; k < triangles.size(); ++k) {
      const host::Triangle& t = triangles[k];
      out << names << "," << k << "," << t.a << "," << t.b << "," << t.c;
      for (const int32_t index : {t.a, t.b, t.c}) {
        const _point2d& p = points[static_cast<std::size_t>(index)];
        out << "," << format_number(p.x) << "," << format_number(p.y);
      }
      out << "\n";
    }
  }
}

}  // namespace

void write_triangles(std::ostream& out, Format format, const Batch& batch) {
  switch (format) {
    case Format::json:
      write_json(out, batch);
      return;
    case Format::geojson:
      write_geojson(out, batch);
      return;
    case Format::obj:
      write_obj(out, batch);
      return;
    case Format::csv:
      write_csv(out, batch);
      return;
  }
}

}  // namespace polytess::cli
