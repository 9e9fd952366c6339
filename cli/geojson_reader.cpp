// GeoJSON: Polygon, MultiPolygon, Feature, FeatureCollection and
// GeometryCollection. Each polygon becomes one Polygon, named after its
// feature; positions in messages are JSON pointers.
#include <array>

#include "cli/json_input.h"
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
    for (std::size_t n = 0; n < features->size(); ++n) {
      const std::string pointer = "/features/" + std::to_string(n);
      const std::string number = "feature " + std::to_string(n + 1);
      const json& feature = (*features)[n];
      if (!feature.is_object()) {
        add_error(out_, source_, number + " at " + pointer, "a feature must be an object");
        continue;
      }
      const std::string name = feature_name(feature);
      const Label label{name.empty() ? number : name,
                        name.empty() ? number : number + " \"" + name + "\""};
      if (type_of(feature, pointer, label.place) == "Feature")
        read_feature(feature, pointer, label);
      else
        add_error(out_, source_, label.place + " at " + pointer, "expected a Feature");
    }
  }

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

}  // namespace

void read_geojson(std::string_view text, const std::string& source, ReadResult& out) {
  if (const auto document = parse_json(text, source, out)) {
    GeoJsonReader(source, out).read_document(**document);
  }
}

}  // namespace polytess::cli::detail
