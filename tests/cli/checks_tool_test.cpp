// tess's checks as a user meets them: the validity verdict and the meridian
// hint in the JSON, the stats and the drawing; --fill-gaps adding triangles
// after the module's own, marked in every output; --make-valid.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/run.h"

namespace polytess::cli::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const std::string test_data = POLYTESS_TEST_DATA;

ProgramRun tess(const std::vector<std::string>& args) { return run_program(TESS_PATH, args); }

// Sums a fan of triangles from the ring's first point. Taking coordinates relative to that point
// keeps the products small for a ring far from the origin. The sign follows the winding, and
// opposite lobes cancel: the bowtie gives -16 + 16 = 0. Fewer than three points give 0, but the
// first one must exist.
double shoelace(const json& points, std::size_t start, std::size_t count) {
  const double ox = points[start][0], oy = points[start][1];
  double twice = 0;
  for (std::size_t k = 1; k + 1 < count; ++k) {
    const double px = double(points[start + k][0]) - ox, py = double(points[start + k][1]) - oy;
    const double qx = double(points[start + k + 1][0]) - ox,
                 qy = double(points[start + k + 1][1]) - oy;
    // For the square (0, 0), (4, 0), (4, 4), (0, 4) both steps add 16, so twice ends at 32 and the
    // area is 16.
    twice += px * qy - qx * py;
  }
  return twice / 2;
}

// The polygon's area, outer ring less holes, from a JSON polygon of tess.
double polygon_area(const json& polygon) {
  double area = 0;
  std::size_t start = 0;
  for (std::size_t r = 0; r < polygon["rings"].size(); ++r) {
    const std::size_t count = polygon["rings"][r];
    const double ring = std::abs(shoelace(polygon["points"], start, count));
    // The absolute value makes the result independent of how the rings are wound; the ring's
    // position alone decides its sign. A 4 by 4 outer ring with a unit hole gives 16 - 1 = 15.
    area += r == 0 ? ring : -ring;
    // The rings array holds lengths and the points of successive rings follow one another, so the
    // running sum is the next ring's first index.
    start += count;
  }
  return area;
}

// Each triangle counts in full, whatever its winding and however often its place is covered.
// Overlap therefore raises the sum above the polygon's area and a gap lowers it, which is what the
// tests below compare.
double triangles_area(const json& polygon) {
  double area = 0;
  for (const json& t : polygon["triangles"]) {
    const json& p = polygon["points"];
    // Corner indices run through the points of the whole polygon, holes included, not through a
    // single ring.
    const double ax = p[int(t[0])][0], ay = p[int(t[0])][1];
    const double bx = p[int(t[1])][0], by = p[int(t[1])][1];
    const double cx = p[int(t[2])][0], cy = p[int(t[2])][1];
    area += std::abs((bx - ax) * (cy - ay) - (cx - ax) * (by - ay)) / 2;
  }
  return area;
}

struct CheckCase {
  // Doubles as the test name's suffix, so it has to be unique and made of characters GoogleTest
  // accepts in names; input_of also picks two inputs by it.
  std::string name;
  std::string file_name;  // under the test's folder, or a path when text is empty
  std::string text;
  bool valid;
  std::string reason;  // in the JSON and the stats when invalid
  // Independent of validity: one ring that jumps across the meridian is valid, the Fiji ring is
  // not, and both are hinted.
  bool hint;
  bool gap;  // the module leaves part of it uncovered
};

// Both ring notations occur here: the WKT rings repeat their first point at the end, while the
// first JSON ring is left open. For invalid cases the gap flag is not consulted, because the
// filling test returns before it gets there.
const std::vector<CheckCase> check_cases = {
    {"Bowtie", "bowtie.wkt", "POLYGON ((0 0, 4 4, 4 0, 0 4, 0 0))", false, "Self-intersection",
     false, false},
    {"HoleOutsideShell", "hole.wkt", "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0), (5 5, 6 5, 6 6, 5 5))",
     false, "Hole lies outside shell", false, false},
    {"HolesTouchingAtAPoint", "touching.wkt",
     "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (1 1, 2 1, 2 2, 1 2, 1 1), (2 2, 3 2, 3 3, 2 3, 2 2))",
     true, "", false, false},
    {"HolesTouchingAtAPointAndAlongASide", "", "", false, "Self-intersection", false, false},
    {"RingCrossingTheMeridian", "crossing.json", "[[[170, 60], [-170, 60], [-170, 70], [170, 70]]]",
     true, "", true, false},
    // Fiji in world-atlas 110m: its ring jumps from -180 to 179.36 and back,
    // crossing itself on the way.
    {"MapRingJumpingAcrossTheMeridian", "fiji.json",
     "[[[-180.0, -16.0668824394954], [-179.79479794797948, -16.02118335720543], "
     "[-179.9171991719917, -16.50187000055172], [-180.0, -16.556031875858352], "
     "[179.3627936279363, -16.80145287334149], [178.7255872558726, -17.011330140154655], "
     "[178.5959859598596, -16.63896724742162], [179.09639096390964, -16.43416765641844], "
     "[179.41319413194134, -16.37831322250848], [180.0, -16.0668824394954]]]",
     false, "Self-intersection", true, false},
    {"MapPolygonWithAGap", "", "", true, "", false, true},
};

// Two cases read files that already exist, and their names must match these strings exactly. The
// others are written into the folder under their own file name, whose extension goes with the
// format of the text.
std::string input_of(const CheckCase& c, const std::string& folder) {
  if (c.name == "HolesTouchingAtAPointAndAlongASide")
    return std::string(POLYTESS_EXAMPLES) + "/data/touching-holes.wkt";
  if (c.name == "MapPolygonWithAGap") return test_data + "/gap-three-on-a-line.json";
  const std::string path = folder + "/" + c.file_name;
  write_text(path, c.text);
  return path;
}

// The leading colons matter: inside polytess::cli::testing a plain testing would name this
// namespace and not GoogleTest's.
class Checks : public ::testing::TestWithParam<CheckCase>, protected TestFolder {};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CheckCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

TEST_P(Checks, VerdictInJsonAndStats) {
  const CheckCase& c = GetParam();
  const std::string input = input_of(c, folder_);
  const ProgramRun run = tess({"-f", "json", input});
  ASSERT_EQ(run.status, 0) << describe(run);
  const json polygon = json::parse(run.out)["polygons"][0];
  EXPECT_EQ(polygon["valid"], c.valid) << polygon.dump();
  // Without --fill-gaps the key is absent altogether, even for the polygon that has a gap.
  EXPECT_FALSE(polygon.contains("added"));
  if (!c.valid) {
    EXPECT_EQ(polygon["invalid"]["reason"], c.reason);
    EXPECT_EQ(polygon["invalid"]["at"].size(), 2u);
  }
  // Compared in both directions, so a hint on a polygon that should have none fails as well.
  EXPECT_EQ(polygon.contains("hint"), c.hint) << polygon.dump();

  const ProgramRun stats = tess({"--stats", input});
  ASSERT_EQ(stats.status, 0) << describe(stats);
  // The bowtie's signed area is 0, so a deviation taken relative to it would divide by zero. The
  // search is for the bare letters, so a word or path containing them would fail too.
  EXPECT_EQ(stats.out.find("inf"), std::string::npos) << stats.out;
  if (!c.valid) {
    EXPECT_NE(stats.out.find("1 polygon(s) GEOS finds invalid"), std::string::npos) << stats.out;
    EXPECT_NE(stats.out.find(": " + c.reason + " at ("), std::string::npos) << stats.out;
  }
  EXPECT_EQ(stats.out.find("crossing the ±180° meridian") != std::string::npos, c.hint)
      << stats.out;
}

// Filling adds after the module's triangles and changes none of them; it
// covers a valid polygon's gap and leaves invalid polygons alone.
TEST_P(Checks, FillGapsAppendsAfterTheModulesTriangles) {
  const CheckCase& c = GetParam();
  const std::string input = input_of(c, folder_);
  // The same input is run with and without the flag, and the plain run serves as the reference for
  // what must stay unchanged.
  const ProgramRun plain = tess({"-f", "json", input});
  const ProgramRun filled = tess({"--fill-gaps", "-f", "json", input});
  ASSERT_EQ(filled.status, 0) << describe(filled);
  const json before = json::parse(plain.out)["polygons"][0];
  const json after = json::parse(filled.out)["polygons"][0];
  const std::size_t module = before["triangles"].size();
  // This has to stop the test, because the loop below indexes the filled triangles up to the
  // module's count and reading a const JSON array past its end is undefined.
  ASSERT_GE(after["triangles"].size(), module);
  for (std::size_t k = 0; k < module; ++k) EXPECT_EQ(after["triangles"][k], before["triangles"][k]);
  // Only the original points are compared, so points appended after them would be accepted; moving
  // or reordering the old ones would break the module's corner indices.
  for (std::size_t k = 0; k < before["points"].size(); ++k)
    EXPECT_EQ(after["points"][k], before["points"][k]);
  if (!c.valid) {
    // Comparing the whole objects also rules out a stray key such as added.
    EXPECT_EQ(after, before) << "an invalid polygon is not filled";
    return;
  }
  // A valid polygon carries this key under --fill-gaps even when nothing was missing, with the
  // value 0.
  const std::size_t added = after["added"];
  EXPECT_EQ(after["triangles"].size(), module + added);
  EXPECT_EQ(added > 0, c.gap) << after.dump();
  const double area = polygon_area(after);
  // The tolerance is relative because the cases differ in size. The ring crossing the meridian is
  // 340 wide and 10 high in plain coordinates, so its area is 3400 and the sums may differ by
  // 3.4e-6.
  EXPECT_LT(std::abs(triangles_area(after) - area), 1e-9 * area) << after.dump();
  if (c.gap) {
    // Shows that the module really left out more than a thousandth of the area; otherwise the
    // check above could pass with nothing to fill.
    EXPECT_GT(std::abs(triangles_area(before) - area), 1e-3 * area);
  }

  const ProgramRun stats = tess({"--stats", "--fill-gaps", input});
  EXPECT_NE(stats.out.find("filled dev"), std::string::npos) << stats.out;
  EXPECT_NE(stats.out.find("every polygon is covered by its triangles"), std::string::npos)
      << stats.out;
}

// The lambda turns the case name into the suffix, giving names such as
// Tool/Checks.VerdictInJsonAndStats/Bowtie in place of numbers.
INSTANTIATE_TEST_SUITE_P(Tool, Checks, ::testing::ValuesIn(check_cases),
                         [](const auto& info) { return info.param.name; });

// Each output tells the added triangles from the module's, which stay as
// they are without the flag.
TEST(ChecksOutputs, AddedTrianglesAreMarkedInEveryFormat) {
  const std::string input = test_data + "/gap-three-on-a-line.json";
  // The arguments come by value so that the input can be appended. The status check is an EXPECT
  // because an ASSERT returns without a value, which a lambda returning a string cannot do.
  const auto run = [&](std::vector<std::string> args) {
    args.push_back(input);
    const ProgramRun r = tess(args);
    EXPECT_EQ(r.status, 0) << describe(r);
    return r.out;
  };
  const json plain = json::parse(run({"-f", "geojson"}));
  const json filled = json::parse(run({"--fill-gaps", "-f", "geojson"}));
  // There is one feature per triangle, so the plain run's feature count is also the index of the
  // first added one.
  const std::size_t module = plain["features"].size();
  ASSERT_EQ(filled["features"].size(), module + 1);
  for (std::size_t k = 0; k < filled["features"].size(); ++k) {
    // A copy, so that erasing the mark below leaves the parsed document as it was.
    json feature = filled["features"][k];
    EXPECT_EQ(feature["properties"]["added"], k >= module);
    // The added feature has no counterpart in the plain output, so it must be skipped before that
    // is indexed.
    if (k >= module) continue;
    feature["properties"].erase("added");
    EXPECT_EQ(feature, plain["features"][k]);
  }

  const std::string csv = run({"--fill-gaps", "-f", "csv"});
  std::istringstream lines(csv);
  std::string header, row, last;
  std::getline(lines, header);
  EXPECT_EQ(header, "source,polygon,triangle,a,b,c,ax,ay,bx,by,cx,cy,added");
  std::size_t rows = 0;
  // The getline that ends the loop can leave row empty, so the last line read is kept separately.
  while (std::getline(lines, row)) {
    ++rows;
    last = row;
  }
  EXPECT_EQ(rows, module + 1);
  // The comma is part of the comparison so that the last field is exactly 1 and not a longer
  // number ending in 1.
  EXPECT_EQ(last.substr(last.size() - 2), ",1");
  EXPECT_EQ(run({"-f", "csv"}).find(",added"), std::string::npos);

  // Through GDAL (its CSV driver keeps the fields only): a field "added".
  const std::string folder = temporary_folder();
  const std::string through_gdal = folder + "/triangles.csv";
  // The case of the format name matters: lower-case csv above gives tess's own columns, while CSV
  // goes through GDAL and gives the other header checked below.
  run({"--fill-gaps", "-f", "CSV", "-o", through_gdal});
  const std::string fields = read_text(through_gdal);
  EXPECT_EQ(fields.substr(0, fields.find('\n')), "source,layer,polygon,triangle,added");
  // Triangles are numbered from 0, so the added one bears the module's count as its number: after
  // four module triangles its row would end in "4","1". The next check finds triangle 0 marked 0.
  EXPECT_NE(fields.find(",\"" + std::to_string(module) + "\",\"1\"\n"), std::string::npos)
      << fields;
  EXPECT_NE(fields.find(",\"0\",\"0\"\n"), std::string::npos) << fields;
  fs::remove_all(folder);

  const std::string obj = run({"--fill-gaps", "-f", "obj"});
  // Including the start of a face line in the second search shows that the added group is not
  // empty. Its place after the module's group matters because a group line governs the faces that
  // follow it.
  const std::size_t module_group = obj.find("g module\n"), added_group = obj.find("g added\nf ");
  EXPECT_NE(module_group, std::string::npos) << obj;
  EXPECT_NE(added_group, std::string::npos) << obj;
  EXPECT_LT(module_group, added_group);
  EXPECT_EQ(run({"-f", "obj"}).find("g "), std::string::npos);
}

TEST(ChecksOutputs, DrawingMarksInvalidPolygonsAndAddedTriangles) {
  const std::string folder = temporary_folder();
  const std::string bowtie = folder + "/bowtie.wkt";
  write_text(bowtie, "POLYGON ((0 0, 4 4, 4 0, 0 4, 0 0))");
  const std::string drawing = folder + "/out.svg";
  const ProgramRun run =
      tess({"--fill-gaps", "--svg", drawing, bowtie, test_data + "/gap-three-on-a-line.json"});
  ASSERT_EQ(run.status, 0) << describe(run);
  const std::string svg = read_text(drawing);
  EXPECT_NE(svg.find("class=\"ring invalid\""), std::string::npos);
  // The bowtie crosses itself at (2, 2), and this is where that point lands in the drawing. A
  // change to the drawing's scale or margins moves these numbers.
  EXPECT_NE(svg.find("<circle class=\"where\" cx=\"140.00\" cy=\"146.00\""), std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<title>Self-intersection</title>"), std::string::npos);
  EXPECT_NE(svg.find("<polygon class=\"a0\""), std::string::npos);
  if (std::string(XMLLINT_PATH).empty()) return;
  // With --noout xmllint parses the file without echoing it, so a nonzero status means the drawing
  // is not well-formed XML.
  const ProgramRun lint = run_program(XMLLINT_PATH, {"--noout", drawing});
  EXPECT_EQ(lint.status, 0) << lint.err;
  fs::remove_all(folder);
}

TEST(ChecksOutputs, MakeValidSplitsABowtieAndSaysSo) {
  const std::string folder = temporary_folder();
  const std::string bowtie = folder + "/bowtie.wkt";
  // The second geometry is valid, to show that repair leaves it alone and that its number does not
  // shift when the first one splits.
  write_text(bowtie, "POLYGON ((0 0, 4 4, 4 0, 0 4, 0 0))\nPOLYGON ((0 0, 4 0, 4 4, 0 0))");
  const ProgramRun run = tess({"--make-valid", "-f", "json", bowtie});
  ASSERT_EQ(run.status, 0) << describe(run);
  const json polygons = json::parse(run.out)["polygons"];
  ASSERT_EQ(polygons.size(), 3u);
  // Parts of a split polygon take the original id with #1, #2 and so on; the untouched polygon
  // keeps its plain id.
  EXPECT_EQ(polygons[0]["id"], "geometry 1#1");
  EXPECT_EQ(polygons[1]["id"], "geometry 1#2");
  EXPECT_EQ(polygons[2]["id"], "geometry 2");
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(polygons[k]["valid"], true);
    EXPECT_EQ(polygons[k]["repaired"],
              "was invalid (Self-intersection at (2, 2)), repaired into 2 polygons");
    // Each lobe has a base of 4 and a height of 2, hence area 4. With such small whole numbers the
    // doubles are exact and need no tolerance.
    EXPECT_EQ(triangles_area(polygons[k]), 4);
  }
  EXPECT_FALSE(polygons[2].contains("repaired"));
  const ProgramRun stats = tess({"--make-valid", "--stats", bowtie});
  // The count is of resulting polygons: one bowtie went in, and its two parts are counted.
  EXPECT_NE(stats.out.find("2 polygon(s) changed by --make-valid"), std::string::npos) << stats.out;
  EXPECT_NE(stats.out.find("every polygon is covered by its triangles"), std::string::npos)
      << stats.out;
  fs::remove_all(folder);
}

// Where the module's own triangles cover a place twice or outside the
// polygon, filling keeps them, says by how much, and covers the rest: the
// deviation left is that excess. A concave quadrilateral is cut along its
// outer diagonal; on the map polygon a base edge that finds no vertex opens
// the front, and the sweep then takes two triangles outside for inside.
TEST(ChecksOutputs, TrianglesOutsideThePolygonAreReportedAndKept) {
  struct Case {
    std::string name;
    std::string input;
    bool gap;
  };
  const std::string folder = temporary_folder();
  const std::string quadrilateral = folder + "/concave.json";
  // Four points without a hole take the module's shortcut, which cuts into (0, 1, 2) and (0, 2, 3)
  // without reading coordinates. The reflex corner (3, 1) puts that diagonal outside the polygon.
  write_text(quadrilateral, "[[[0, 0], [4, 0], [4, 4], [3, 1]]]");
  const std::vector<Case> cases = {
      {"ConcaveQuadrilateral", quadrilateral, false},
      {"SweepPastAGap", test_data + "/outside-after-a-gap.json", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun plain = tess({"-f", "json", c.input});
    const ProgramRun filled = tess({"--fill-gaps", "-f", "json", c.input});
    ASSERT_EQ(filled.status, 0) << describe(filled);
    const json before = json::parse(plain.out)["polygons"][0];
    const json after = json::parse(filled.out)["polygons"][0];
    const std::size_t module = before["triangles"].size();
    for (std::size_t k = 0; k < module; ++k)
      EXPECT_EQ(after["triangles"][k], before["triangles"][k]);
    EXPECT_EQ(after["added"] > 0, c.gap) << after.dump();
    ASSERT_TRUE(after.contains("excess")) << after.dump();
    const double area = polygon_area(after), excess = after["excess"];
    // Keeps rounding noise from passing as excess.
    EXPECT_GT(excess, 1e-3 * area);
    // For the quadrilateral the triangles measure 8 and 4 while the polygon measures 4, so the
    // excess is 8 and 12 - 8 - 4 = 0.
    EXPECT_LT(std::abs(triangles_area(after) - excess - area), 1e-9 * area) << after.dump();

    const ProgramRun stats = tess({"--fill-gaps", "--stats", c.input});
    EXPECT_NE(stats.out.find("1 polygon(s) whose module triangles cover some place twice or "
                             "outside the polygon (kept as they are)"),
              std::string::npos)
        << stats.out;
    EXPECT_NE(stats.out.find("(1 over-covered)"), std::string::npos) << stats.out;
  }
  fs::remove_all(folder);
}

// GEOS throws while filling a quadrilateral ten orders of magnitude taller
// than wide (its triangulation of the sliver the module's two triangles
// leave finds no convex corner). That polygon keeps the module's triangles
// and is named; the next one is filled all the same.
TEST(ChecksOutputs, GeosFailureOnOnePolygonIsNamedAndTheRunGoesOn) {
  const std::string folder = temporary_folder();
  const std::string sliver = folder + "/sliver.geojson";
  write_text(sliver,
             "{\"type\": \"Feature\", \"id\": \"tall\", \"properties\": {}, \"geometry\": "
             "{\"type\": \"Polygon\", \"coordinates\": [[[5.210772402336211e-201, "
             "-5.2500341240534864e-201], [-2.1840132740549134e-201, 1.7936524193240357e-201], "
             "[-1.1785270977712469e-201, 5.647388798003153e-101], [6.66073765470195e-201, "
             "-6.535979759278243e-202], [5.210772402336211e-201, -5.2500341240534864e-201]]]}}\n");
  // The failing polygon comes first, so a filled second one proves that the run went on past the
  // failure.
  const std::vector<std::string> inputs{sliver, test_data + "/gap-three-on-a-line.json"};
  const auto with = [&](std::vector<std::string> args) {
    args.insert(args.end(), inputs.begin(), inputs.end());
    return tess(args);
  };
  const ProgramRun plain = with({"-f", "json"});
  ASSERT_EQ(plain.status, 0) << describe(plain);
  const ProgramRun run = with({"--fill-gaps", "-f", "json"});
  // A failed filling is reported on the error stream but does not change the exit status.
  ASSERT_EQ(run.status, 0) << describe(run);
  EXPECT_NE(run.err.find("sliver.geojson: feature \"tall\""), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(": GEOS triangulation of the gap: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("; the module's triangles stand alone"), std::string::npos) << run.err;
  const json polygons = json::parse(run.out)["polygons"];
  ASSERT_EQ(polygons.size(), 2u);
  json failed = polygons[0];
  // Calling rfind from position 0 tests for a prefix, leaving the rest of GEOS's message open.
  EXPECT_EQ(failed["check_error"].get<std::string>().rfind("GEOS triangulation of the gap: ", 0),
            0u)
      << failed.dump();
  // With the error note taken out, the polygon must equal the plain run's, so neither a changed
  // triangle nor an added count can slip through.
  failed.erase("check_error");
  EXPECT_EQ(failed, json::parse(plain.out)["polygons"][0]) << "filling touched it";
  EXPECT_EQ(polygons[1]["added"], 1);

  const ProgramRun stats = with({"--fill-gaps", "--stats"});
  EXPECT_NE(stats.out.find("1 polygon(s) not checked or not filled"), std::string::npos)
      << stats.out;
  fs::remove_all(folder);
}

// A polygon whose area overflows double cannot be told covered or not: it
// keeps the module's triangles, and says so.
TEST(ChecksOutputs, AreasBeyondDoubleAreNotFilledAndSaySo) {
  const std::string folder = temporary_folder();
  const std::string huge = folder + "/huge.wkt";
  // Each side is 3.4e308 long, beyond the largest double of about 1.8e308, so even a difference of
  // two coordinates is infinite before anything is multiplied.
  write_text(huge,
             "POLYGON ((-1.7e308 -1.7e308, 1.7e308 -1.7e308, 1.7e308 1.7e308, -1.7e308 1.7e308, "
             "-1.7e308 -1.7e308))");
  const ProgramRun run = tess({"--fill-gaps", "-f", "json", huge});
  ASSERT_EQ(run.status, 0) << describe(run);
  const json polygon = json::parse(run.out)["polygons"][0];
  EXPECT_EQ(polygon["valid"], true);
  EXPECT_EQ(polygon["check_error"], "its area overflows double precision, so it is not filled");
  EXPECT_FALSE(polygon.contains("added"));
  // The shortcut for four corners reads no coordinates, so their size does not keep it from giving
  // its two triangles.
  EXPECT_EQ(polygon["triangles"].size(), 2u);
  // Columns count from 1, and after the eight characters of the keyword and its space the opening
  // parenthesis stands at column 9.
  EXPECT_NE(run.err.find("huge.wkt: geometry 1 at line 1, column 9: its area overflows"),
            std::string::npos)
      << run.err;
  const ProgramRun stats = tess({"--fill-gaps", "--stats", huge});
  EXPECT_NE(stats.out.find("huge.wkt: geometry 1: its area overflows double precision, so the "
                           "deviation is undefined"),
            std::string::npos)
      << stats.out;
  fs::remove_all(folder);
}

}  // namespace
}  // namespace polytess::cli::testing
