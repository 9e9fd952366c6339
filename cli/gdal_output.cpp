/*
 * Writes triangles as polygon features of one layer, "triangles", in a dataset that GDAL creates
 * at the output's path. The dataset is created on construction, but the layer waits for the first
 * add(), whose polygon gives the coordinate system. Features go in by batches, each in a
 * transaction where the driver has them, until finish() commits the last, closes the dataset and
 * moves its side files. GDAL's messages are collected step by step: fail() puts the errors into
 * the OutputError it throws, and print_warnings() shows the rest.
 */
#include "cli/gdal_output.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "cli/gdal_messages.h"
#include "cli/inputs.h"

namespace polytess::cli {
namespace {

namespace fs = std::filesystem;

// Features per transaction: one each would make a GeoPackage crawl.
constexpr int features_per_transaction = 100000;

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class GdalWriter : public TriangleWriter {
 public:
  GdalWriter(OutputFile& output, const std::string& driver_name, bool quiet, bool mark_added)
      : output_(output), quiet_(quiet), mark_added_(mark_added) {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driver_name.c_str());
    ReadResult messages;
    {
      GdalMessageScope scope(output_.target(), messages);
      if (driver)
        dataset_.reset(driver->Create(output_.path().c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    }
    // An unknown driver name ends here too, as dataset_ then stays null.
    if (!dataset_) fail("cannot create a " + driver_name + " dataset", messages);
  }

  // A dataset still open here was given up on after an error, which has been
  // reported; what GDAL says while closing it is about a file thrown away.
  ~GdalWriter() override {
    // Null after finish() has released it, or when the constructor never got one.
    if (!dataset_) return;
    ReadResult unheard;
    GdalMessageScope scope(output_.target(), unheard);
    dataset_.reset();
  }
  GdalWriter(const GdalWriter&) = delete;
  GdalWriter& operator=(const GdalWriter&) = delete;

  void add(const Polygon& polygon, const FlatPolygon& flat, const Outcome& outcome) override {
    if (!layer_) make_layer(polygon.crs);
    warn_of_other_crs(polygon);
    ReadResult messages;
    GdalMessageScope scope(output_.target(), messages);
    const std::size_t module = outcome.triangles.size();
    const std::size_t added =
        outcome.diagnosis.filling ? outcome.diagnosis.filling->triangles.size() : 0;
    // One index runs over both lists: with 5 module triangles and 2 added, k = 5 and 6 read the
    // filling's 0 and 1.
    for (std::size_t k = 0; k < module + added; ++k) {
      const host::Triangle& t =
          k < module ? outcome.triangles[k] : outcome.diagnosis.filling->triangles[k - module];
      OGRLinearRing ring;
      // The first corner comes again at the end, as a ring must be closed: four points for three
      // corners.
      for (const int32_t i : {t.a, t.b, t.c, t.a}) {
        const _point2d& p = corner(flat, outcome, i);
        ring.addPoint(p.x, p.y);
      }
      OGRPolygon triangle;
      // addRing() and SetGeometry() copy what they are given, so ring and triangle can stay
      // locals.
      triangle.addRing(&ring);
      OGRFeature feature(layer_->GetLayerDefn());
      // Fields are set by index, so the numbers must follow the order in which make_layer()
      // creates them.
      feature.SetField(0, polygon.source.c_str());
      feature.SetField(1, polygon.layer.c_str());
      feature.SetField(2, polygon.id.c_str());
      feature.SetField(3, static_cast<GIntBig>(k));
      if (mark_added_) feature.SetField(4, k >= module ? 1 : 0);
      feature.SetGeometry(&triangle);
      if (layer_->CreateFeature(&feature) != OGRERR_NONE)
        fail("cannot write a triangle of " + polygon.source + ": " + polygon.id, messages);
      // The count runs on across polygons; begin_transaction() resets it, and finish() commits the
      // last, partial batch.
      if (++in_transaction_ == features_per_transaction) {
        end_transaction(messages);
        begin_transaction();
      }
    }
    print_warnings(messages);
  }

  void finish() override {
    // With no polygon added, the output still gets its layer and fields, without a coordinate
    // system.
    if (!layer_) make_layer(nullptr);
    ReadResult messages;
    {
      GdalMessageScope scope(output_.target(), messages);
      end_transaction(messages);
      // Closing writes what the driver still holds (indexes, headers).
      GDALClose(GDALDataset::ToHandle(dataset_.release()));
      // What goes wrong while closing is known from the recorded messages. The dataset was
      // released before, so the destructor does not close it again when this throws.
      if (messages.has_errors()) fail("cannot complete it", messages);
    }
    print_warnings(messages);
    // Only after closing are the side files complete.
    move_companions();
  }

 private:
  // Shapefiles and their kind come as several files of one stem; all but the
  // main one go beside the target here, the main one when it is committed.
  void move_companions() {
    // Everything else in this folder is moved, so the output's path must lie in a folder that
    // holds nothing but this dataset.
    const fs::path made = output_.path();
    const fs::path target_folder = fs::absolute(output_.target()).parent_path();
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(made.parent_path(), ec)) {
      if (entry.path() == made) continue;
      fs::rename(entry.path(), target_folder / entry.path().filename(), ec);
      if (ec) throw OutputError(output_.target() + ": cannot write " +
                                entry.path().filename().string() + ": " + ec.message());
    }
  }

  void make_layer(const std::shared_ptr<const std::string>& crs) {
    ReadResult messages;
    GdalMessageScope scope(output_.target(), messages);
    OGRSpatialReference srs;
    // A missing or unreadable WKT does not stop the writing: the layer is made without a
    // coordinate system.
    const bool has_crs = crs && srs.importFromWkt(crs->c_str()) == OGRERR_NONE;
    // Points are written as x, y. Without this, a system whose authority puts latitude first, as
    // EPSG:4326 does, would have them taken as y, x.
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    crs_ = crs;
    // A FlatGeobuf's spatial index would hold an entry for every triangle
    // until the end, and put the features in its own order: none is made.
    const char* const no_index[] = {"SPATIAL_INDEX=NO", nullptr};
    const bool flatgeobuf = EQUAL(dataset_->GetDriverName(), "FlatGeobuf");
    layer_ = dataset_->CreateLayer("triangles", has_crs ? &srs : nullptr, wkbPolygon,
                                   const_cast<char**>(flatgeobuf ? no_index : nullptr));
    if (!layer_) fail("cannot create its layer", messages);
    // This order gives the indexes add() uses: source 0, layer 1, polygon 2, triangle 3, then
    // added 4 if it is marked.
    for (const auto& [name, type] : {std::pair{"source", OFTString}, std::pair{"layer", OFTString},
                                     std::pair{"polygon", OFTString},
                                     std::pair{"triangle", OFTInteger64}}) {
      OGRFieldDefn field(name, type);
      if (layer_->CreateField(&field) != OGRERR_NONE)
        fail(std::string("cannot create its field ") + name, messages);
    }
    if (mark_added_) {
      OGRFieldDefn field("added", OFTInteger);
      field.SetSubType(OFSTBoolean);
      if (layer_->CreateField(&field) != OGRERR_NONE)
        fail("cannot create its field added", messages);
    }
    print_warnings(messages);
    begin_transaction();
  }

  void warn_of_other_crs(const Polygon& polygon) {
    // Equal pointers, two nulls included, settle it without comparing text; a null against a set
    // one counts as different. After the first mismatch nothing more is compared.
    if (warned_of_crs_ || polygon.crs == crs_) return;
    if (polygon.crs && crs_ && *polygon.crs == *crs_) return;
    warned_of_crs_ = true;
    if (!quiet_)
      print_warning(output_.target() + ": " + polygon.source + ", layer \"" + polygon.layer +
                    "\": its coordinate system is not the output's (that of the first polygon); "
                    "its triangles are written as they are");
  }

  void begin_transaction() {
    in_transaction_ = 0;
    // Where the driver has no transactions this stays false, end_transaction() commits nothing,
    // and features are written all the same.
    transaction_ = dataset_->StartTransaction() == OGRERR_NONE;
  }

  void end_transaction(const ReadResult& messages) {
    if (transaction_ && dataset_->CommitTransaction() != OGRERR_NONE)
      fail("cannot write its triangles", messages);
    transaction_ = false;
  }

  // Errors are printed as warnings too: those that get here did not stop the writing.
  void print_warnings(const ReadResult& messages) const {
    if (quiet_) return;
    for (const Diagnostic& d : messages.diagnostics) print_warning(d.message);
  }

  [[noreturn]] void fail(const std::string& what, const ReadResult& messages) const {
    std::string text = output_.target() + ": " + what;
    for (const Diagnostic& d : messages.diagnostics) {
      // Cuts the target and ": " that the scope put in front, as the text already starts with
      // them: "out.shp: GDAL: disk full" loses 7 + 2 characters and leaves "GDAL: disk full".
      // Every scope whose messages come here must therefore be opened with output_.target().
      if (d.level == Diagnostic::Level::error) text += "; " + d.message.substr(output_.target().size() + 2);
    }
    throw OutputError(text);
  }

  OutputFile& output_;
  bool quiet_;
  bool mark_added_;
  GDALDatasetUniquePtr dataset_;
  // Owned by dataset_, and not to be used once that is closed.
  OGRLayer* layer_ = nullptr;
  std::shared_ptr<const std::string> crs_;
  bool warned_of_crs_ = false;
  bool transaction_ = false;
  int in_transaction_ = 0;
};

}  // namespace

// Case does not matter: ".SHP" and ".shp" give the same driver.
std::string driver_for_extension(const std::string& path) {
  const std::string extension = lower(fs::path(path).extension().string());
  if (extension == ".gpkg") return "GPKG";
  if (extension == ".fgb") return "FlatGeobuf";
  if (extension == ".shp") return "ESRI Shapefile";
  if (extension == ".geojson") return "GeoJSON";
  return "";
}

// Looks among registered drivers only, so use_gdal() must have run. Both capabilities are asked
// for, as some drivers are for rasters and some only read.
bool is_gdal_vector_writer(const std::string& name) {
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(name.c_str());
  return driver && driver->GetMetadataItem(GDAL_DCAP_VECTOR) &&
         driver->GetMetadataItem(GDAL_DCAP_CREATE);
}

// The writer keeps a reference to `output`, which must outlive it.
std::unique_ptr<TriangleWriter> gdal_writer(OutputFile& output, const std::string& driver,
                                            bool quiet, bool mark_added) {
  return std::make_unique<GdalWriter>(output, driver, quiet, mark_added);
}

}  // namespace polytess::cli
