/*
 * Reads polygons from a source GDAL can open and hands them one at a time to the caller's taker.
 * Data goes from dataset to layer to feature to geometry; read_geometry recurses until it meets
 * polygons, which gather in a ReadResult made afresh for each feature. Diagnostics gather in the
 * same result and are printed before its polygons are handed on. Two flags outlive the features:
 * good_ falls at the first reported error, and stopped_ is set when the taker declines a polygon.
 * Progress in bytes is an estimate from feature counts, evened out at the end of the read.
 */
#include "cli/gdal_input.h"

#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "cli/gdal_messages.h"
#include "cli/reader_parts.h"

namespace polytess::cli {
namespace {

// The geometry names our own readers use in their messages.
std::string type_name(const OGRGeometry& g) {
  static const std::map<std::string, std::string> names{
      {"POINT", "Point"},           {"MULTIPOINT", "MultiPoint"},
      {"LINESTRING", "LineString"}, {"MULTILINESTRING", "MultiLineString"},
      {"LINEARRING", "LinearRing"}, {"TIN", "TIN"},
      {"POLYHEDRALSURFACE", "PolyhedralSurface"}};
  // GDAL gives upper-case names; one that is not in the table is returned as GDAL spells it.
  const std::string gdal_name = g.getGeometryName();
  const auto found = names.find(gdal_name);
  return found == names.end() ? gdal_name : found->second;
}

bool encloses_no_area(OGRwkbGeometryType type) {
  // wkbFlatten drops the Z and M variants, so a LineString with heights matches the plain case.
  switch (wkbFlatten(type)) {
    case wkbPoint:
    case wkbMultiPoint:
    case wkbLineString:
    case wkbMultiLineString:
    case wkbCircularString:
    case wkbCompoundCurve:
    case wkbMultiCurve:
      return true;
    default:
      return false;
  }
}

// The id becomes the polygon's name in the output, while the place says in messages where it was
// found.
struct Label {
  std::string id;
  std::string place;
};

class GdalReader {
 public:
  GdalReader(const std::string& path, const GdalInputOptions& options, const PolygonTaker& take,
             InputProgress& progress)
      : path_(path),
        options_(options),
        take_(take),
        progress_(progress),
        size_(gdal_source_size(path)),
        printer_(path, options.quiet) {}

  GdalRead read() {
    ReadResult opening;
    // Declared outside the message scope because the layers belong to the dataset, which must stay
    // open until the last one is read.
    std::unique_ptr<GDALDataset> dataset;
    {
      GdalMessageScope here(path_, opening);
      CPLErrorReset();
      dataset.reset(GDALDataset::Open(path_.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    }
    // Returns before report, so the messages gathered while opening are not printed and good_
    // plays no part.
    if (!dataset) return GdalRead::not_opened;
    // report stands first in the condition so that the messages are printed whether or not the run
    // is strict.
    if (!report(opening) && options_.strict) return GdalRead::bad;
    const std::vector<OGRLayer*> layers = chosen_layers(*dataset);
    const std::vector<double> shares = shares_of(layers);
    double before = 0;  // the share of the layers already read
    for (std::size_t k = 0; k < layers.size(); ++k) {
      if (stopped_ || (!good_ && options_.strict)) break;
      read_layer(*layers[k], before, shares[k]);
      before += shares[k];
      count_bytes(before);
    }
    // Adds what the estimates left out, so the source contributes its whole size even after an
    // early stop: with 1000 bytes and 400 counted, 600 more. The min keeps the unsigned
    // subtraction from wrapping should a rounded estimate exceed the size.
    progress_.bytes += size_ - std::min(size_, counted_bytes_);
    printer_.finish();
    return good_ ? GdalRead::good : GdalRead::bad;
  }

 private:
  // The layers --layer names, in that order, or every layer; a missing one is an error.
  std::vector<OGRLayer*> chosen_layers(GDALDataset& dataset) {
    // Layers come in the order of the names, and a name given twice yields its layer twice. A
    // missing name lowers good_, but the layers found are still returned, and read goes on with
    // them unless strict.
    std::vector<OGRLayer*> layers;
    if (options_.layers.empty()) {
      for (OGRLayer* layer : dataset.GetLayers()) layers.push_back(layer);
      return layers;
    }
    for (const std::string& name : options_.layers) {
      if (OGRLayer* layer = dataset.GetLayerByName(name.c_str())) {
        layers.push_back(layer);
        continue;
      }
      std::string known;
      for (OGRLayer* layer : dataset.GetLayers())
        known += (known.empty() ? "" : ", ") + std::string(layer->GetName());
      ReadResult missing;
      detail::add_error(missing, path_, "layer \"" + name + "\"",
                        "no such layer (the layers: " + (known.empty() ? "none" : known) + ")");
      report(missing);
    }
    return layers;
  }

  // Each layer's share of the source's bytes, for the progress line: by its
  // features where GDAL can count them at once, else equal.
  static std::vector<double> shares_of(const std::vector<OGRLayer*>& layers) {
    std::vector<double> shares;
    double total = 0;
    for (OGRLayer* layer : layers) {
      // GetFeatureCount(FALSE) gives -1 when counting would be costly, which is taken as 0. Counts
      // of 30, 10 and -1 give shares 0.75, 0.25 and 0; only when the total is 0 do the layers
      // share equally.
      shares.push_back(static_cast<double>(std::max<GIntBig>(0, layer->GetFeatureCount(FALSE))));
      total += shares.back();
    }
    for (double& share : shares)
      share = total > 0 ? share / total : 1.0 / static_cast<double>(layers.size());
    return shares;
  }

  // Prints the diagnostics; false when there were errors.
  bool report(const ReadResult& result) {
    for (const Diagnostic& d : result.diagnostics) printer_.print(d);
    if (result.has_errors()) good_ = false;
    return !result.has_errors();
  }

  // Reads the layer whose share of the source's bytes follows `before`.
  void read_layer(OGRLayer& layer, double before, double share) {
    const std::string name = layer.GetName();
    const std::string layer_place = "layer \"" + name + "\"";
    ReadResult setup;
    GdalMessageScope here(path_ + ": " + layer_place, setup);
    // Stays -1 when no id field is asked for, which tells label_of to use the feature id.
    int id_index = -1;
    if (!options_.id_field.empty()) {
      id_index = layer.GetLayerDefn()->GetFieldIndex(options_.id_field.c_str());
      if (id_index < 0)
        detail::add_error(setup, path_, layer_place,
                          "no field \"" + options_.id_field + "\" for --id-field");
    }
    if (!options_.where.empty() && layer.SetAttributeFilter(options_.where.c_str()) != OGRERR_NONE)
      detail::add_error(setup, path_, layer_place, "bad --where \"" + options_.where + "\"");
    // A wrong field or filter gives up this layer only; without strict, read goes on to the next.
    if (!report(setup)) return;
    const std::shared_ptr<const std::string> crs = crs_of(layer);
    // Asked after the filter is set, whereas shares_of counted before it.
    const GIntBig count = layer.GetFeatureCount(FALSE);
    layer.ResetReading();
    GIntBig read = 0;
    std::string previous;
    for (;;) {
      ReadResult result;
      // The feature's name is unknown until it has been read, so messages raised during the read
      // are placed relative to the previous feature and renamed below.
      here.move_to(path_ + ": " + layer_place + ", " +
                       (previous.empty() ? "its first feature" : "the feature after " + previous),
                   result);
      std::unique_ptr<OGRFeature> feature(layer.GetNextFeature());
      if (feature) {
        ++progress_.features;
        const Label label = label_of(*feature, id_index, layer_place, ++read);
        previous = "feature " + (feature->GetFID() == OGRNullFID ? std::to_string(read)
                                                                 : std::to_string(feature->GetFID()));
        // What GDAL said while reading the feature is about the feature.
        for (Diagnostic& d : result.diagnostics)
          d.message = path_ + ": " + label.place + d.message.substr(here.where().size());
        // Must follow the loop above, which cuts the old where() off each message by its length;
        // moving first would cut at the wrong point.
        here.move_to(path_ + ": " + label.place, result);
        read_feature(*feature, label, result);
        for (Polygon& p : result.polygons) {
          p.layer = name;
          p.crs = crs;
        }
      }
      // Skipped when the count is unknown or 0, which also avoids dividing by zero. With before
      // 0.75, share 0.25 and 5 of 10 features read, the fraction is 0.875; the min holds it within
      // this layer's share if the count was too low.
      if (count > 0)
        count_bytes(before +
                    share * std::min(1.0, static_cast<double>(read) / static_cast<double>(count)));
      // Comes before the end test so that errors from the last, empty read are reported too. In
      // strict mode a feature with an error hands over none of its polygons; otherwise those that
      // could be read still go on.
      if (!report(result) && options_.strict) return;
      if (!feature) return;
      for (Polygon& p : result.polygons) {
        ++progress_.polygons;
        // A refusal ends the whole read, not just this layer, because read checks stopped_; it
        // does not count as an error.
        if (!take_(std::move(p))) {
          stopped_ = true;
          return;
        }
      }
    }
  }

  // Counts the bytes of the source up to `fraction` of it as read.
  void count_bytes(double fraction) {
    const auto estimate =
        static_cast<std::uint64_t>(static_cast<double>(size_) * std::min(1.0, fraction));
    // Progress is only ever added to, so a fraction at or below an earlier one changes nothing.
    if (estimate > counted_bytes_) {
      progress_.bytes += estimate - counted_bytes_;
      counted_bytes_ = estimate;
    }
  }

  static std::shared_ptr<const std::string> crs_of(OGRLayer& layer) {
    const OGRSpatialReference* srs = layer.GetSpatialRef();
    if (!srs) return nullptr;
    char* wkt = nullptr;
    const char* const wkt2[] = {"FORMAT=WKT2_2018", nullptr};
    // The text is allocated by GDAL and must be released with CPLFree on both paths; CPLFree
    // accepts null.
    if (srs->exportToWkt(&wkt, wkt2) != OGRERR_NONE || !wkt) {
      CPLFree(wkt);
      return nullptr;
    }
    auto text = std::make_shared<const std::string>(wkt);
    CPLFree(wkt);
    return text;
  }

  // The polygon's name: the --id-field value, else the feature id, else its number.
  static Label label_of(OGRFeature& feature, int id_index, const std::string& layer_place,
                        GIntBig number) {
    const GIntBig fid = feature.GetFID();
    const std::string feature_id =
        fid == OGRNullFID ? "number " + std::to_string(number) : std::to_string(fid);
    // Feature 7 gets id "7" and a place ending in "feature 7"; the third feature of a layer
    // without ids gets "3" and "feature number 3".
    Label label{fid == OGRNullFID ? std::to_string(number) : feature_id,
                layer_place + ", feature " + feature_id};
    if (id_index >= 0) {
      // An unset or null field gives an empty id rather than falling back to the feature id.
      label.id = feature.IsFieldSetAndNotNull(id_index) ? feature.GetFieldAsString(id_index) : "";
      label.place += " \"" + label.id + "\"";
    }
    return label;
  }

  void read_feature(OGRFeature& feature, const Label& label, ReadResult& out) {
    const OGRGeometry* geometry = feature.GetGeometryRef();
    if (!geometry) {
      // A geometry GDAL could not read has been reported as an error already.
      if (!out.has_errors()) detail::add_warning(out, path_, label.place, "no geometry; skipped");
      return;
    }
    read_geometry(*geometry, label, out, 0);
    // A lone polygon keeps its plain id, while two from feature 12 become "12#1" and "12#2". The
    // numbers follow the polygons kept, whereas "part" in the place also counts skipped members.
    if (out.polygons.size() < 2) return;
    for (std::size_t k = 0; k < out.polygons.size(); ++k)
      out.polygons[k].id += "#" + std::to_string(k + 1);
  }

  void read_geometry(const OGRGeometry& geometry, const Label& label, ReadResult& out, int depth) {
    if (geometry.hasCurveGeometry()) {
      // The straight-line copy is a new geometry owned here, read at the same depth since it adds
      // no nesting.
      const std::unique_ptr<OGRGeometry> linear(geometry.getLinearGeometry());
      if (linear) read_geometry(*linear, label, out, depth);
      return;
    }
    const OGRwkbGeometryType type = wkbFlatten(geometry.getGeometryType());
    if (type == wkbPolygon || type == wkbTriangle) {
      read_polygon(*geometry.toPolygon(), label, out);
    } else if (type == wkbMultiPolygon || type == wkbGeometryCollection ||
               type == wkbMultiSurface) {
      // Only collections are checked, and the outermost has depth 0, so a limit of 3 would admit
      // three nested collections and the polygons in the innermost.
      if (depth >= detail::max_nesting) {
        detail::add_error(out, path_, label.place,
                          "collections nested more than " + std::to_string(detail::max_nesting) +
                              " deep");
        return;
      }
      int part = 0;
      for (const OGRGeometry* member : *geometry.toGeometryCollection()) {
        const Label member_label{label.id, label.place + ", part " + std::to_string(++part)};
        read_geometry(*member, member_label, out, depth + 1);
      }
    } else if (encloses_no_area(type)) {
      detail::add_warning(out, path_, label.place,
                          "a " + type_name(geometry) + " encloses no area; skipped");
    } else {
      // Surfaces such as a TIN end here; like the shapes without area they only warn, so the read
      // stays good.
      detail::add_warning(out, path_, label.place, "a " + type_name(geometry) + " is not read; skipped");
    }
  }

  void read_polygon(const OGRPolygon& source, const Label& label, ReadResult& out) {
    Polygon polygon{path_, label.id, label.place, {}};
    for (const OGRLinearRing* ring : source) {
      Ring points(static_cast<std::size_t>(ring->getNumPoints()));
      for (int p = 0; p < ring->getNumPoints(); ++p) {
        const double x = ring->getX(p), y = ring->getY(p);
        // One bad coordinate drops the whole polygon, though other parts of the feature are still
        // read. Rings and points count from 0 in the message, the outer ring being ring 0.
        if (!std::isfinite(x) || !std::isfinite(y)) {
          detail::add_error(out, path_,
                            polygon.place + ", ring " + std::to_string(polygon.rings.size()) +
                                ", point " + std::to_string(p),
                            "coordinate is not finite");
          return;
        }
        points[static_cast<std::size_t>(p)] = {x, y};
      }
      polygon.rings.push_back(std::move(points));
    }
    detail::finish_polygon(std::move(polygon), out);
  }

  // The reader keeps references to its arguments, so it must not outlive the call that supplied
  // them.
  const std::string& path_;
  const GdalInputOptions& options_;
  const PolygonTaker& take_;
  InputProgress& progress_;
  std::uint64_t size_;
  // The part of size_ already added to progress_.bytes.
  std::uint64_t counted_bytes_ = 0;
  DiagnosticPrinter printer_;
  bool good_ = true;
  bool stopped_ = false;
};

}  // namespace

GdalRead read_gdal(const std::string& path, const GdalInputOptions& options,
                   const PolygonTaker& take, InputProgress& progress) {
  // A new reader for each source starts with fresh flags and byte count.
  return GdalReader(path, options, take, progress).read();
}

std::uint64_t gdal_source_size(const std::string& path) {
  VSIStatBufL info;
  // A name that is no file, such as a database connection, has size 0 and so adds no bytes to the
  // progress.
  if (VSIStatL(path.c_str(), &info) != 0) return 0;
  if (VSI_ISREG(info.st_mode)) return static_cast<std::uint64_t>(info.st_size);
  if (!VSI_ISDIR(info.st_mode)) return 0;
  std::uint64_t total = 0;
  // The list takes ownership of what VSIReadDir returns and frees it; an unreadable directory
  // gives an empty list. Only regular files directly inside are summed, without descending into
  // subdirectories.
  const CPLStringList names(VSIReadDir(path.c_str()));
  for (int k = 0; k < names.size(); ++k) {
    const std::string member = path + "/" + names[k];
    if (VSIStatL(member.c_str(), &info) == 0 && VSI_ISREG(info.st_mode))
      total += static_cast<std::uint64_t>(info.st_size);
  }
  return total;
}

}  // namespace polytess::cli
