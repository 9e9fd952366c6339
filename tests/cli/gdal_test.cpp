// tess on sources GDAL reads and with outputs GDAL writes: files made from
// the bundled examples with ogr2ogr at test time, their triangles compared
// with those of the GeoJSON route, the GeoPackage output read back with GDAL.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/run.h"

namespace polytess::cli::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Names appended to this start with a slash, as in `examples + "/plate.geojson"`.
const std::string examples = std::string(POLYTESS_EXAMPLES) + "/data";

ProgramRun tess(const std::vector<std::string>& args) { return run_program(TESS_PATH, args); }

// The bundled letters and plate, and a MultiPolygon of two parts, in one file.
std::string shapes_geojson() {
  // The order of features here fixes the ids the tests expect: the two letters first, then the
  // plate, then the pair. That makes four features but five polygons, because the pair has two
  // parts.
  json features = json::array();
  for (const char* name : {"/letters.geojson", "/plate.geojson"}) {
    const json document = json::parse(read_text(examples + name));
    // An example may hold a whole collection or a single feature. Both end up as plain entries of
    // one flat list, so the result never nests a collection inside another.
    if (document["type"] == "FeatureCollection") {
      for (const json& f : document["features"]) features.push_back(f);
    } else {
      features.push_back(document);
    }
  }
  // The parts are a square and a triangle that do not touch. tess reports them as separate
  // polygons, with "#1" and "#2" added to the feature's id.
  features.push_back(json::parse(R"({"type":"Feature","properties":{"name":"pair"},
      "geometry":{"type":"MultiPolygon","coordinates":[[[[30,0],[34,0],[34,4],[30,4],[30,0]]],
      [[[40,0],[44,0],[42,3],[40,0]]]]}})"));
  return json{{"type", "FeatureCollection"}, {"features", features}}.dump();
}

// Every fixture below derives from this one, so each test starts with shapes.geojson already in
// its own folder. Tests then convert that file to the format they need.
class Gdal : public ::testing::Test, protected TestFolder {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no body has to check for the tool
    // itself.
    if (std::string(OGR2OGR_PATH).empty()) GTEST_SKIP() << "ogr2ogr is not installed (gdal-bin)";
    file("shapes.geojson", shapes_geojson());
  }

  // Runs ogr2ogr with `args`; fails the test when it fails.
  void ogr2ogr(const std::vector<std::string>& args) {
    // ASSERT_EQ needs a function returning void and returns from this helper only. The calling
    // test is marked as failed but still goes on to its next step.
    const ProgramRun run = run_program(OGR2OGR_PATH, args);
    ASSERT_EQ(run.status, 0) << "ogr2ogr: " << run.err;
  }
};

// A polygon of the JSON output as the comparison needs it.
struct Tesselated {
  std::string id;
  // Kept as parsed JSON so that == compares them deeply, numbers included. A triangle is three
  // indices into `points`.
  json points, rings, triangles;
};

// Keeps the order of the output, which callers rely on when they compare by position. The text
// must be valid JSON: parsing an empty string throws, so a run that may write nothing has to be
// checked first.
std::vector<Tesselated> polygons_of(const std::string& json_output) {
  std::vector<Tesselated> out;
  const json document = json::parse(json_output);
  for (const json& p : document["polygons"])
    out.push_back({p["id"], p["points"], p["rings"], p["triangles"]});
  return out;
}

// One row of the source test: which file ogr2ogr makes, and the possibly different name under
// which tess opens it.
struct SourceCase {
  std::string name;
  std::string file;      // made by ogr2ogr from shapes.geojson
  std::string read_as;   // what tess is given; "@" stands for the folder
  std::string layer;     // the layer name tess reports
};

// FolderOfShapefiles hands tess the folder rather than the file in it, and ZippedShapefile names a
// member through GDAL's /vsizip/ prefix. The first field becomes part of the test's name, so it
// must be unique and hold only letters, digits or underscores.
const std::vector<SourceCase> source_cases = {
    {"Shapefile", "shapes.shp", "@/shapes.shp", "shapes"},
    {"GeoPackage", "shapes.gpkg", "@/shapes.gpkg", "shapes"},
    {"FlatGeobuf", "shapes.fgb", "@/shapes.fgb", "shapes"},
    {"FolderOfShapefiles", "shp/shapes.shp", "@/shp", "shapes"},
    {"ZippedShapefile", "shapes.shp.zip", "/vsizip/@/shapes.shp.zip/shapes.shp", "shapes"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SourceCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const SourceCase& c, std::ostream* out) { *out << c.name; }

class GdalSource : public Gdal, public ::testing::WithParamInterface<SourceCase> {};

// The same coordinates through GDAL and through our GeoJSON reader (GDAL
// writes the GeoJSON back, since a Shapefile may turn rings around) give the
// same polygons, names and triangles.
TEST_P(GdalSource, GivesTheTrianglesOfTheGeoJsonRoute) {
  const SourceCase& c = GetParam();
  // Only the folder case writes below the test folder, so its subfolder is made before ogr2ogr
  // runs.
  if (c.file.starts_with("shp/")) fs::create_directory(path("shp"));
  // No -f is given, so ogr2ogr picks the driver from the extension. -nln gives the layer the name
  // that the last check of this test expects.
  ogr2ogr({path(c.file), path("shapes.geojson"), "-nln", "shapes"});
  std::string source = c.read_as;
  // The "@" need not come first: with the folder /tmp/x, the zip case becomes
  // "/vsizip//tmp/x/shapes.shp.zip/shapes.shp". Each row must contain one, since replace throws
  // when find gives npos.
  source.replace(source.find('@'), 1, folder_);
  ogr2ogr({"-f", "GeoJSON", path("back.geojson"), source});
  // A GDAL source uses feature numbers as ids unless --id-field names a column. The GeoJSON run
  // below gets the same names without that option.
  const ProgramRun through_gdal = tess({"-f", "json", "-j", "3", "--id-field", "name", source});
  const ProgramRun through_ours = tess({"-f", "json", "-j", "3", path("back.geojson")});
  ASSERT_EQ(through_gdal.status, 0) << describe(through_gdal);
  ASSERT_EQ(through_ours.status, 0) << describe(through_ours);
  const std::vector<Tesselated> gdal = polygons_of(through_gdal.out);
  const std::vector<Tesselated> ours = polygons_of(through_ours.out);
  // Two letters, one plate and the two parts of the pair. Both size checks are fatal because the
  // loop indexes the two lists together.
  ASSERT_EQ(gdal.size(), 5u);
  ASSERT_EQ(gdal.size(), ours.size());
  // Comparing by position works even for a format that reorders features, because back.geojson was
  // written from that same source and has its order.
  for (std::size_t i = 0; i < gdal.size(); ++i) {
    EXPECT_EQ(gdal[i].id, ours[i].id);
    EXPECT_EQ(gdal[i].points, ours[i].points) << gdal[i].id;
    EXPECT_EQ(gdal[i].rings, ours[i].rings) << gdal[i].id;
    EXPECT_EQ(gdal[i].triangles, ours[i].triangles) << gdal[i].id;
    // Two empty lists would pass the comparison above, so this makes sure there was something to
    // compare.
    EXPECT_FALSE(gdal[i].triangles.empty()) << gdal[i].id;
  }
  // A FlatGeobuf with a spatial index keeps its features in the index's order.
  std::multiset<std::string> ids;
  // A multiset ignores the order but still counts duplicates, so a polygon reported twice would
  // show up.
  for (const Tesselated& p : gdal) ids.insert(p.id);
  EXPECT_EQ(ids, (std::multiset<std::string>{"letter B", "letter A", "plate with 36 holes",
                                             "pair#1", "pair#2"}));
  EXPECT_EQ(json::parse(through_gdal.out)["polygons"][0]["layer"], c.layer);
}

// The generator ends each test's name with its row's name, as in
// Tool/GdalSource.GivesTheTrianglesOfTheGeoJsonRoute/Shapefile.
INSTANTIATE_TEST_SUITE_P(Tool, GdalSource, ::testing::ValuesIn(source_cases),
                         [](const auto& info) { return info.param.name; });

TEST_F(Gdal, LayersFiltersAndIdsChooseWhatIsRead) {
  ogr2ogr({"-f", "GPKG", path("two.gpkg"), examples + "/letters.geojson", "-nln", "letters"});
  // -update opens the existing GeoPackage, so the plate becomes a second layer beside the letters.
  ogr2ogr({"-update", path("two.gpkg"), examples + "/plate.geojson", "-nln", "plate"});
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> ids;
  };
  // Without options both layers are read and numbering restarts in each: 1 and 2 for the letters,
  // 1 for the plate. Named layers come in the order of the options, not of the file. The filter
  // applies to both layers, and only "letter A" ends in A.
  const std::vector<Case> cases = {
      {{}, {"1", "2", "1"}},
      {{"--layer", "plate"}, {"1"}},
      {{"--layer", "plate", "--layer", "letters", "--id-field", "name"},
       {"plate with 36 holes", "letter B", "letter A"}},
      {{"--where", "name LIKE '%A'", "--id-field", "name"}, {"letter A"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-f", "json", path("two.gpkg")});
    const ProgramRun run = tess(args);
    ASSERT_EQ(run.status, 0) << describe(run);
    std::vector<std::string> ids;
    for (const Tesselated& p : polygons_of(run.out)) ids.push_back(p.id);
    // Prints the options, since all the cases share one test and its name would not tell which of
    // them failed.
    EXPECT_EQ(ids, c.ids) << ::testing::PrintToString(c.options);
  }
}

TEST_F(Gdal, CurvesAreLinearisedAndLinesSkippedWithAWarning) {
  // GDAL's CSV driver takes a column called WKT as the geometry. The shapes are quoted because
  // they contain commas themselves.
  write_text(path("shapes.csv"),
             "WKT,name\n"
             "\"CURVEPOLYGON(CIRCULARSTRING(0 0,1 1,2 0,1 -1,0 0))\",disc\n"
             "\"LINESTRING(0 0,1 1)\",stroke\n");
  const ProgramRun run = tess({"-f", "json", "--id-field", "name", path("shapes.csv")});
  ASSERT_EQ(run.status, 0) << describe(run);
  const std::vector<Tesselated> polygons = polygons_of(run.out);
  ASSERT_EQ(polygons.size(), 1u) << describe(run);
  EXPECT_EQ(polygons[0].id, "disc");
  // The circle is given by only five points, the last repeating the first, so more than 16 shows
  // that the arcs were really divided into short segments.
  EXPECT_GT(polygons[0].points.size(), 16u);
  // A simple ring without holes and with n corners splits into n - 2 triangles, for example 4
  // corners into 2. This holds only if the closing point is not listed a second time.
  EXPECT_EQ(polygons[0].triangles.size(), polygons[0].points.size() - 2);
  // The skipped line is reported on the error stream, yet the status checked above is still 0: it
  // is a warning, not a failure.
  EXPECT_NE(run.err.find("shapes.csv: layer \"shapes\", feature 2 \"stroke\": a LineString "
                         "encloses no area; skipped"),
            std::string::npos)
      << run.err;
}

// Reads a GDAL output back: every feature's attributes and its triangle.
struct Feature {
  std::string source, layer, polygon;
  long long triangle;
  // The exterior ring as GDAL returns it, closing point included, so a triangle has four entries.
  // It stays empty when the geometry is not a polygon.
  std::vector<std::pair<double, double>> ring;
};

// The defaults also stand for a file that could not be opened or does not hold exactly one layer,
// so the checks in the test fail on them.
struct ReadBack {
  std::string layer_name;
  bool crs_is_utm_33n = false;
  std::vector<Feature> features;
};

// Copies everything out of the dataset before returning, because the layer, features and
// geometries belong to GDAL and go when the dataset closes.
ReadBack read_back(const std::string& file) {
  GDALAllRegister();
  // The handler stack is shared state, so each way out of the function needs its own matching
  // CPLPopErrorHandler.
  CPLPushErrorHandler(CPLQuietErrorHandler);  // "not a conformant extension"
  ReadBack back;
  const GDALDatasetUniquePtr dataset(GDALDataset::Open(file.c_str(), GDAL_OF_VECTOR));
  if (!dataset || dataset->GetLayerCount() != 1) {
    CPLPopErrorHandler();
    return back;
  }
  OGRLayer* layer = dataset->GetLayer(0);
  back.layer_name = layer->GetName();
  OGRSpatialReference utm;
  // EPSG 32633 is WGS 84 / UTM zone 33N, the same code the output test assigns to its input.
  utm.importFromEPSG(32633);
  // GetSpatialRef is null for a layer without a coordinate system, hence the test before IsSame.
  back.crs_is_utm_33n = layer->GetSpatialRef() && layer->GetSpatialRef()->IsSame(&utm);
  for (const auto& feature : *layer) {
    Feature f{feature->GetFieldAsString("source"), feature->GetFieldAsString("layer"),
              feature->GetFieldAsString("polygon"), feature->GetFieldAsInteger64("triangle"), {}};
    const OGRGeometry* g = feature->GetGeometryRef();
    // wkbFlatten drops the Z and M variants of the type, so a polygon with heights is accepted
    // too.
    if (g && wkbFlatten(g->getGeometryType()) == wkbPolygon) {
      const OGRLinearRing* ring = g->toPolygon()->getExteriorRing();
      // The ring is checked in the loop condition because an empty polygon has no exterior ring.
      for (int k = 0; ring && k < ring->getNumPoints(); ++k)
        f.ring.emplace_back(ring->getX(k), ring->getY(k));
    }
    back.features.push_back(std::move(f));
  }
  CPLPopErrorHandler();
  return back;
}

struct OutputCase {
  std::string name;
  std::vector<std::string> args;  // "@" stands for the output's path
  std::string file;
};

// The first three rows let the extension choose the driver. "triangles.db" does not name a format
// by its ending, so that row needs -f GPKG.
const std::vector<OutputCase> output_cases = {
    {"GeoPackageByExtension", {"-o", "@"}, "out.gpkg"},
    {"FlatGeobufByExtension", {"-o", "@"}, "out.fgb"},
    {"ShapefileByExtension", {"-o", "@"}, "out.shp"},
    {"GeoPackageByDriverName", {"-f", "GPKG", "-o", "@"}, "triangles.db"},
};

void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

class GdalOutput : public Gdal, public ::testing::WithParamInterface<OutputCase> {};

// One feature per triangle, with its source, layer, polygon id and index,
// its corners those of the JSON output, in the input layer's coordinate system.
TEST_P(GdalOutput, HoldsEveryTriangleWithItsNamesAndTheInputsCoordinateSystem) {
  const OutputCase& c = GetParam();
  // -a_srs only labels the layer with a coordinate system and does not transform the coordinates.
  ogr2ogr({"-a_srs", "EPSG:32633", path("utm.gpkg"), path("shapes.geojson"), "-nln", "shapes"});
  // The JSON run reads the same GeoPackage with the same id field, so its polygons and triangles
  // come in the order expected of the file output.
  const ProgramRun reference = tess({"-f", "json", "--id-field", "name", path("utm.gpkg")});
  ASSERT_EQ(reference.status, 0) << describe(reference);
  std::vector<std::string> args{"--id-field", "name", path("utm.gpkg")};
  // Only an argument that is exactly "@" is replaced, by the full path of this row's output file.
  for (const std::string& a : c.args) args.push_back(a == "@" ? path(c.file) : a);
  const ProgramRun run = tess(args);
  ASSERT_EQ(run.status, 0) << describe(run);
  EXPECT_EQ(run.out, "");
  const ReadBack back = read_back(path(c.file));
  EXPECT_TRUE(back.crs_is_utm_33n);
  // `k` counts features through the whole file while `t` restarts with each polygon. If the first
  // polygon has 2 triangles, the second one's triangle 0 is feature 2.
  std::size_t k = 0;
  for (const Tesselated& polygon : polygons_of(reference.out)) {
    for (std::size_t t = 0; t < polygon.triangles.size(); ++t, ++k) {
      // Fatal, because the next line would otherwise index past the end when the output has too
      // few features.
      ASSERT_LT(k, back.features.size());
      const Feature& f = back.features[k];
      EXPECT_EQ(f.source, path("utm.gpkg"));
      EXPECT_EQ(f.layer, "shapes");
      EXPECT_EQ(f.polygon, polygon.id);
      EXPECT_EQ(f.triangle, static_cast<long long>(t));
      ASSERT_EQ(f.ring.size(), 4u);
      // The fourth point must close the ring. It is left out of `found` below, so that three
      // corners are compared with three.
      EXPECT_EQ(f.ring[0], f.ring[3]);
      // A Shapefile turns rings to its own orientation: the corners are compared as a set.
      std::multiset<std::pair<double, double>> expected, found(f.ring.begin(), f.ring.end() - 1);
      for (std::size_t corner = 0; corner < 3; ++corner) {
        // The triangle holds indices, so each corner is looked up in the polygon's own list of
        // points.
        const json& p = polygon.points[polygon.triangles[t][corner].get<std::size_t>()];
        expected.insert({p[0].get<double>(), p[1].get<double>()});
      }
      EXPECT_EQ(found, expected);
    }
  }
  // After the loop `k` is the total number of triangles, so this catches surplus features at the
  // end of the output.
  EXPECT_EQ(back.features.size(), k);
  // Nothing but the output is left in the folder: no temporary files.
  std::size_t others = 0;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    const std::string name = entry.path().filename().string();
    // Files are matched by stem because one output can be several files: a Shapefile's out.shp,
    // out.shx and out.dbf all have the stem "out".
    if (!name.starts_with("shapes.") && !name.starts_with("utm.") &&
        fs::path(name).stem() != fs::path(c.file).stem())
      ++others;
  }
  EXPECT_EQ(others, 0u);
}

INSTANTIATE_TEST_SUITE_P(Tool, GdalOutput, ::testing::ValuesIn(output_cases),
                         [](const auto& info) { return info.param.name; });

TEST_F(Gdal, AFailedStrictRunLeavesTheEarlierGeoPackage) {
  ogr2ogr({path("old.gpkg"), examples + "/letters.geojson"});
  const std::string before = read_text(path("old.gpkg"));
  // The null coordinate makes this source fail, while shapes.geojson before it is good. With
  // --strict one bad source is enough to keep the whole output from being replaced.
  write_text(path("bad.json"), "[[[0,0],[1,0],[1,null]]]");
  const ProgramRun run =
      tess({"--strict", "-q", "-o", path("old.gpkg"), path("shapes.geojson"), path("bad.json")});
  EXPECT_EQ(run.status, 2) << describe(run);
  // Compared inside EXPECT_TRUE so that a mismatch does not print two binary files.
  EXPECT_TRUE(read_text(path("old.gpkg")) == before);
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder_)) files += entry.path() != "" ? 1 : 0;
  EXPECT_EQ(files, 3u);  // shapes.geojson, bad.json, old.gpkg
}

// The folder's entries, sorted.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // A directory iterator gives entries in no particular order, so they are sorted before being
  // compared with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// A file size limit stands in for a full disk: the GeoPackage fails half
// way, its temporary folder goes, and every message names the target.
TEST_F(Gdal, AFullDiskLeavesTheEarlierGeoPackage) {
  ogr2ogr({path("old.gpkg"), examples + "/letters.geojson"});
  const std::string before = read_text(path("old.gpkg"));
  std::string squares;
  // Unit squares side by side, square i reaching from x = i to i + 1. There are enough of them to
  // push the GeoPackage past the size limit set below.
  for (int i = 0; i < 20000; ++i) {
    const std::string x = std::to_string(i), x1 = std::to_string(i + 1);
    squares += "POLYGON ((" + x + " 0, " + x1 + " 0, " + x1 + " 1, " + x + " 1, " + x + " 0))\n";
  }
  write_text(path("many.wkt"), squares);
  // An ignored XFSZ stays ignored across exec, so a write past the limit returns an error instead
  // of killing tess. exec puts tess in the shell's place, so the status is its own. The cd lets
  // the target be given, and reported, as plain "old.gpkg".
  const ProgramRun run = run_program(
      "/bin/sh", {"-c", "cd " + folder_ + " && trap '' XFSZ && ulimit -f 1000 && exec " +
                            std::string(TESS_PATH) + " -q -o old.gpkg many.wkt"});
  EXPECT_EQ(run.status, 2) << describe(run);
  EXPECT_NE(run.err.find("tess: error: old.gpkg: cannot "), std::string::npos) << describe(run);
  std::istringstream lines(run.err);
  // Checks each line and not just the first, so a message naming the temporary file instead of the
  // target would fail.
  for (std::string line; std::getline(lines, line);)
    EXPECT_TRUE(line.starts_with("tess: error: old.gpkg: ")) << describe(run);
  EXPECT_TRUE(read_text(path("old.gpkg")) == before);
  EXPECT_EQ(names_in(folder_),
            (std::vector<std::string>{"many.wkt", "old.gpkg", "shapes.geojson"}));
}

// An interrupt while the GeoPackage is being made ends tess by that signal
// and removes what it made.
TEST_F(Gdal, AnInterruptLeavesTheEarlierGeoPackage) {
  ogr2ogr({path("old.gpkg"), examples + "/letters.geojson"});
  const std::string before = read_text(path("old.gpkg"));
  // Both rounds use the same folder, so the second also depends on the first having left nothing
  // behind.
  for (const int signal : {SIGINT, SIGTERM}) {
    RunningProgram running = start_program(TESS_PATH, {"-o", path("old.gpkg"), "-"});
    // The result is kept and asserted only after the signal and finish, so that a failure here
    // does not leave the program running.
    const bool started = appears(folder_, ".old.gpkg.");
    kill(running.pid, signal);
    // Death by a signal is reported the way a shell does it: 130 for SIGINT (2) and 143 for
    // SIGTERM (15).
    EXPECT_EQ(finish(running), 128 + signal);
    ASSERT_TRUE(started) << "no temporary GeoPackage beside its target";
    EXPECT_TRUE(read_text(path("old.gpkg")) == before);
    EXPECT_EQ(names_in(folder_), (std::vector<std::string>{"old.gpkg", "shapes.geojson"}));
  }
}

// "0.3 MB", as the progress line writes sizes.
std::string megabytes(std::uintmax_t bytes) {
  char text[32];
  // Megabytes are decimal here: 340000 bytes give "0.3 MB". The test searches for this text
  // literally, so the rounding has to match that of tess.
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

// The progress line of a GDAL source counts its features and its bytes, the
// whole of them by the end, whether it is one file, a folder of Shapefiles
// (one layer each) or a member of a zip archive.
TEST_F(Gdal, ProgressCountsTheFeaturesAndBytesOfEverySource) {
  if (std::string(SCRIPT_PATH).empty()) GTEST_SKIP() << "script (util-linux) is not installed";
  json features = json::array();
  for (int i = 0; i < 1100; ++i) {
    const double x = i;
    // In a braced list the JSON library makes an object when every element is a pair starting with
    // a string, and an array otherwise. So the properties become an object and the coordinates
    // nested arrays.
    features.push_back({{"type", "Feature"},
                        {"properties", {{"name", "square " + std::to_string(i)}}},
                        {"geometry",
                         {{"type", "Polygon"},
                          {"coordinates", {{{x, 0}, {x + 1, 0}, {x + 1, 1}, {x, 1}, {x, 0}}}}}}});
  }
  // The halves split the same 1100 features at 550, so the folder of two Shapefiles has the same
  // total as the single GeoPackage.
  const json half_a(features.begin(), features.begin() + 550);
  const json half_b(features.begin() + 550, features.end());
  write_text(path("all.geojson"),
             json{{"type", "FeatureCollection"}, {"features", features}}.dump());
  write_text(path("a.geojson"), json{{"type", "FeatureCollection"}, {"features", half_a}}.dump());
  write_text(path("b.geojson"), json{{"type", "FeatureCollection"}, {"features", half_b}}.dump());
  ogr2ogr({path("all.gpkg"), path("all.geojson")});
  fs::create_directory(path("shp"));
  ogr2ogr({path("shp/a.shp"), path("a.geojson")});
  ogr2ogr({path("shp/b.shp"), path("b.geojson")});
  ogr2ogr({path("all.shp.zip"), path("all.geojson"), "-nln", "all"});
  std::uintmax_t folder_bytes = 0;
  // Sums every file in the folder, index and attribute files included, and must run after both
  // conversions.
  for (const auto& entry : fs::directory_iterator(path("shp"))) folder_bytes += entry.file_size();
  struct Case {
    std::string source;
    std::uintmax_t bytes;
  };
  const std::vector<Case> cases = {
      {path("all.gpkg"), fs::file_size(path("all.gpkg"))},
      {path("shp"), folder_bytes},
  };
  for (const Case& c : cases) {
    const std::string command = std::string(TESS_PATH) + " -o " + path("out.json") + " " + c.source;
    // script runs the command on a pseudo-terminal, so what tess shows on a terminal arrives in
    // run.out. -e passes on the command's exit status, and /dev/null takes the place of the
    // typescript file.
    const ProgramRun run = run_program(SCRIPT_PATH, {"-qec", command, "/dev/null"});
    ASSERT_EQ(run.status, 0) << describe(run);
    // For a source of 340000 bytes this expects "0.3 MB of 0.3 MB, 1100 features, ...", that is,
    // the bytes read have reached the total.
    const std::string whole = megabytes(c.bytes) + " of " + megabytes(c.bytes) +
                              ", 1100 features, 1100 polygons read, 1100 written";
    EXPECT_NE(run.out.find(whole), std::string::npos) << c.source << "\n" << run.out;
  }
  // Inside an archive the bytes are the member's, as GDAL reads them.
  const std::string member = "/vsizip/" + path("all.shp.zip") + "/all.shp";
  const ProgramRun zipped = run_program(
      SCRIPT_PATH,
      {"-qec", std::string(TESS_PATH) + " -o " + path("out.json") + " " + member, "/dev/null"});
  ASSERT_EQ(zipped.status, 0) << describe(zipped);
  EXPECT_NE(zipped.out.find("1100 features, 1100 polygons read"), std::string::npos) << zipped.out;
  // Only a total that rounds to zero is ruled out. A one-ring square takes 136 bytes in a .shp, so
  // the member has 100 + 1100 * 136 = 149700 bytes, shown as 0.1 MB.
  EXPECT_EQ(zipped.out.find("of 0.0 MB"), std::string::npos) << zipped.out;
}

struct BadCase {
  std::string name;
  std::vector<std::string> args;  // "@name" stands for that file in the folder
  // Each text must occur somewhere in the error output, in any order.
  std::vector<std::string> err_contains;
  std::vector<std::string> ids_done;  // the other features, still done
};

// Ids are feature numbers here, and the pair gives two: 4#1 and 4#2 from the GeoPackage. Shapefile
// features count from 0, so once feature 0 is corrupt, 1, 2, 3#1 and 3#2 remain. Rows with no ids
// are those where every source given fails.
const std::vector<BadCase> bad_cases = {
    {"NotAVectorSource",
     {"@garbage.gpkg", "@shapes.gpkg"},
     {"garbage.gpkg: line 1, column 1: cannot tell the format"},
     {"1", "2", "3", "4#1", "4#2"}},
    {"MissingLayer",
     {"--layer", "roads", "--layer", "shapes", "@shapes.gpkg"},
     {"shapes.gpkg: layer \"roads\": no such layer (the layers: shapes)"},
     {"1", "2", "3", "4#1", "4#2"}},
    {"BadWhere",
     {"--where", "name ===", "@shapes.gpkg", "@shapes.fgb"},
     {"shapes.gpkg: layer \"shapes\"", "GDAL: "},
     {}},
    {"MissingIdField",
     {"--id-field", "title", "@shapes.gpkg"},
     {"shapes.gpkg: layer \"shapes\": no field \"title\" for --id-field"},
     {}},
    {"CorruptGeometry",
     {"@corrupt.shp"},
     {"corrupt.shp: layer \"corrupt\", feature 0: GDAL: Corrupted .shp file"},
     {"1", "2", "3#1", "3#2"}},
    {"GdalOptionOnWkt",
     {"--where", "1", "@plot.wkt", "@shapes.gpkg"},
     {"plot.wkt: --layer, --where and --id-field apply only to sources read through GDAL"},
     {"1", "2", "3", "4#1", "4#2"}},
};

void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }

class GdalBadInput : public Gdal, public ::testing::WithParamInterface<BadCase> {};

// A shape record whose point count is far beyond the file.
void corrupt_first_shape(const std::string& shp) {
  // Opened for both reading and writing so the existing contents stay; with out alone the file
  // would be emptied.
  std::fstream file(shp, std::ios::binary | std::ios::in | std::ios::out);
  // The sum is 148, where the first record keeps its number of points.
  file.seekp(100 + 8 + 4 + 32 + 4);  // file header, record header, type, box, part count
  // Shapefiles store this number in little-endian order, so the bytes read as 0x7f000000, over two
  // thousand million points.
  const char huge[4] = {0, 0, 0, 0x7f};
  file.write(huge, 4);
}

TEST_P(GdalBadInput, IsNamedAndTheRestIsStillDone) {
  const BadCase& c = GetParam();
  ogr2ogr({path("shapes.gpkg"), path("shapes.geojson"), "-nln", "shapes"});
  ogr2ogr({path("shapes.fgb"), path("shapes.geojson"), "-nln", "shapes"});
  ogr2ogr({path("corrupt.shp"), path("shapes.geojson"), "-nln", "corrupt"});
  // Must follow the conversion that writes corrupt.shp. Only the first record is changed, so the
  // later features can still be read.
  corrupt_first_shape(path("corrupt.shp"));
  write_text(path("garbage.gpkg"), std::string("\x01\x02 not a database", 18));
  write_text(path("plot.wkt"), "POLYGON ((0 0, 1 0, 0 1))");
  std::vector<std::string> args{"-f", "json"};
  for (const std::string& a : c.args) args.push_back(a.starts_with("@") ? path(a.substr(1)) : a);
  const ProgramRun run = tess(args);
  // The status is 2 even when other polygons were written: a bad source does not stop the rest,
  // but it is still reported.
  EXPECT_EQ(run.status, 2) << describe(run);
  for (const std::string& part : c.err_contains)
    EXPECT_NE(run.err.find(part), std::string::npos) << part << "\n" << describe(run);
  std::vector<std::string> ids;
  if (!run.out.empty()) {  // with no polygon read nothing is written
    for (const Tesselated& p : polygons_of(run.out)) ids.push_back(p.id);
  }
  EXPECT_EQ(ids, c.ids_done);

  // The same arguments run again with --strict in front. Now the good features are held back as
  // well and the output must be empty.
  args.insert(args.begin(), "--strict");
  const ProgramRun strict = tess(args);
  EXPECT_EQ(strict.status, 2) << describe(strict);
  EXPECT_EQ(strict.out, "");
}

INSTANTIATE_TEST_SUITE_P(Tool, GdalBadInput, ::testing::ValuesIn(bad_cases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace polytess::cli::testing
