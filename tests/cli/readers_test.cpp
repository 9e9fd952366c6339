// The readers on their own: what each format yields, the closing-point rule,
// and the place every message names.
#include "cli/readers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace polytess::cli {
namespace {

using Level = Diagnostic::Level;

// Sizes stand in ring order, outer ring first, and count the points left once a repeated closing
// point is dropped: the five positions of square are expected as 4.
struct ExpectedPolygon {
  std::string id;
  std::vector<std::size_t> ring_sizes;
};

// Compared with the diagnostic at the same position in the result, by parts of its text, so the
// wording around those parts may change.
struct ExpectedMessage {
  Level level;
  std::vector<std::string> contains;  // every one must appear in the message
};

// One input and all it should yield: an empty messages means the reader must stay silent, not that
// its messages are ignored. The name becomes part of the test's name, so it has to be unique in
// its table and made of letters, digits and underscores.
struct ReadCase {
  std::string name;
  std::string text;
  std::vector<ExpectedPolygon> polygons;
  std::vector<ExpectedMessage> messages;
};

// Both rings repeat their first point at the end, and they wind opposite ways. They stand ahead of
// the tables because namespace-scope objects in one file are initialised in order, and the tables
// build their texts from them.
const std::string square = "[[0,0],[4,0],[4,4],[0,4],[0,0]]";
const std::string hole = "[[1,1],[1,2],[2,2],[2,1],[1,1]]";

// Both arguments are pasted in as raw JSON, nothing quoted or escaped, which lets a case pass null
// as the geometry or {} as the properties.
std::string feature(const std::string& properties, const std::string& geometry) {
  return R"({"type":"Feature","properties":)" + properties + R"(,"geometry":)" + geometry + "}";
}
std::string polygon_json(const std::string& rings) {
  return R"({"type":"Polygon","coordinates":[)" + rings + "]}";
}
std::string collection(const std::string& features) {
  return R"({"type":"FeatureCollection","features":[)" + features + "]}";
}

// Builds from the inside out, each round wrapping the text so far in one more collection. A depth
// of 0 gives the bare polygon; bad_cases uses 100 to go past the reader's limit.
std::string nested_collections(int depth) {
  std::string nested = polygon_json(square);
  for (int i = 0; i < depth; ++i)
    nested = R"({"type":"GeometryCollection","geometries":[)" + nested + "]}";
  return nested;
}

// Numbers in ids start at 1 and count what is skipped as well: POLYGON EMPTY is the second
// geometry of its text, so the next is "geometry 3". That one is a MULTIPOLYGON with a single part
// left, and so is expected without a "#" number. Short rings differ by role: a hole reduced to two
// points is warned about and passed on as {4, 2}, while such an outer ring takes the whole polygon
// with it.
const std::vector<ReadCase> read_cases = {
    {"GeoJsonPolygonLosesClosingPoints",
     polygon_json(square + "," + hole),
     {{"geometry", {4, 4}}},
     {}},
    {"GeoJsonMultiPolygonGivesNumberedParts",
     R"({"type":"MultiPolygon","coordinates":[[)" + square + "],[" + square + "," + hole + "]]}",
     {{"geometry#1", {4}}, {"geometry#2", {4, 4}}},
     {}},
    {"FeatureNamedByProperty",
     feature(R"({"name":"plot"})", polygon_json(square)),
     {{"plot", {4}}},
     {}},
    {"FeatureCollectionNamesByIdNameOrNumber",
     collection(R"({"type":"Feature","id":7,"properties":null,"geometry":)" + polygon_json(square) +
                "}," + feature(R"({"ADMIN":"Elbonia"})", polygon_json(square)) + "," +
                feature("{}", polygon_json(square))),
     {{"7", {4}}, {"Elbonia", {4}}, {"feature 3", {4}}},
     {}},
    {"NestedGeometryCollectionsAreOneFeature",
     feature(R"({"name":"g"})",
             R"({"type":"GeometryCollection","geometries":[)" + polygon_json(square) +
                 R"(,{"type":"GeometryCollection","geometries":[)" + polygon_json(square) + "]}]}"),
     {{"g#1", {4}}, {"g#2", {4}}},
     {}},
    {"AltitudeIsDropped", polygon_json("[[0,0,9],[1,0,9],[1,1,9]]"), {{"geometry", {3}}}, {}},
    {"ArealessAndNullGeometriesAreSkippedAloud",
     collection(feature("{}", R"({"type":"LineString","coordinates":[[0,0],[1,1]]})") + "," +
                feature("{}", "null") + "," + feature("{}", polygon_json(square))),
     {{"feature 3", {4}}},
     {{Level::warning, {"feature 1", "LineString", "skipped"}},
      {Level::warning, {"feature 2", "no geometry"}}}},
    {"UnclosedRingArrayKeepsEveryPoint",
     "[[[0,0],[4,0],[4,4],[0,4]],[[1,1],[1,2],[2,2]]]",
     {{"rings", {4, 3}}},
     {}},
    {"ClosedRingArrayLosesClosingPoint", "[" + square + "]", {{"rings", {4}}}, {}},
    {"ShortRingIsWarnedAndPassedOn",
     "[" + square + ",[[1,1],[2,2],[1,1]]]",
     {{"rings", {4, 2}}},
     {{Level::warning, {"ring 1 (hole 1)", "only 2 distinct points", "cuts nothing out"}}}},
    {"EmptyOuterRingLeavesThePolygonOutAloud",
     "[[]," + square + "," + hole + "]",
     {},
     {{Level::warning, {"ring 0 (outer)", "no points; the polygon is left out"}}}},
    {"WktEmptyOuterRingLeavesThePolygonOutAloud",
     "POLYGON (EMPTY, (1 1, 1 2, 2 2, 1 1))\nPOLYGON ((0 0, 1 0, 1 1))",
     {{"geometry 2", {3}}},
     {{Level::warning, {"geometry 1", "ring 0 (outer)", "no points; the polygon is left out"}}}},
    {"ShortOuterRingLeavesThePolygonOutAloud",
     "[[[0,0],[1,0],[0,0]]," + hole + "]",
     {},
     {{Level::warning, {"ring 0 (outer)", "only 2 distinct points", "no area",
                        "the polygon is left out"}}}},
    {"OnePointOuterRingLeavesThePolygonOutAloud",
     "[[[0,0]]]",
     {},
     {{Level::warning, {"ring 0 (outer)", "only 1 distinct point,", "the polygon is left out"}}}},
    {"CollinearRingsAreWarnedAndPassedOn",
     "[[[0,0],[1,1],[3,3],[2,2]]," + hole + ",[[1,1],[1,2],[1,3]],[[2,2],[3,2],[2,2],[4,2]]]",
     {{"rings", {4, 4, 3, 4}}},
     {{Level::warning, {"ring 0 (outer)", "all 4 points on one line", "triangles have none"}},
      {Level::warning, {"ring 2 (hole 2)", "all 3 points on one line", "cuts nothing out"}},
      {Level::warning, {"ring 3 (hole 3)", "all 4 points on one line", "cuts nothing out"}}}},
    {"EmptyHoleIsLeftOutAloud",
     "[" + square + ",[],[[1,1],[1,2],[2,2]]]",
     {{"rings", {4, 3}}},
     {{Level::warning, {"ring 1 (hole 1)", "no points; left out"}}}},
    {"WktPolygonWithHole",
     "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0), (1 1, 1 2, 2 2, 2 1, 1 1))",
     {{"geometry 1", {4, 4}}},
     {}},
    {"WktLowerCaseZAndSeveralGeometries",
     "polygon z ((0 0 1, 4 0 1, 4 4 1, 0 0 1))\nPOLYGON EMPTY;\nMULTIPOLYGON (EMPTY, ((0 0, 1 0, 1 "
     "1, 0 0)))",
     {{"geometry 1", {3}}, {"geometry 3", {3}}},
     {}},
    {"WktMultiPolygonGivesNumberedParts",
     "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((5 5, 6 5, 6 6)))",
     {{"geometry 1#1", {3}}, {"geometry 1#2", {3}}},
     {}},
    {"ByteOrderMarkAndBlanksBeforeContent",
     "\xEF\xBB\xBF\n  [" + square + "]",
     {{"rings", {4}}},
     {}},
    {"ByteOrderMarkBeforeGeoJson", "\xEF\xBB\xBF" + polygon_json(square), {{"geometry", {4}}}, {}},
    {"ByteOrderMarkBeforeWkt", "\xEF\xBB\xBFPOLYGON ((0 0, 1 0, 1 1))", {{"geometry 1", {3}}}, {}},
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ReadCase. Without it a failing case would be shown as a dump of its bytes.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

// Instantiated under a prefix, this becomes the suite Formats/ReadPolygons. The plain TESTs
// further down that also say ReadPolygons form a separate suite and take no parameter.
class ReadPolygons : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadPolygons, YieldsThePolygonsAndMessages) {
  const ReadCase& c = GetParam();
  const ReadResult result = read_polygons(c.text, "in.txt");
  // A wrong count must end the test here, as the loop indexes the result by the expected count and
  // would read past the end of a shorter one.
  ASSERT_EQ(result.polygons.size(), c.polygons.size());
  for (std::size_t i = 0; i < c.polygons.size(); ++i) {
    EXPECT_EQ(result.polygons[i].id, c.polygons[i].id);
    EXPECT_EQ(result.polygons[i].source, "in.txt");
    std::vector<std::size_t> sizes;
    for (const Ring& ring : result.polygons[i].rings) sizes.push_back(ring.size());
    EXPECT_EQ(sizes, c.polygons[i].ring_sizes) << "polygon " << i;
  }
  ASSERT_EQ(result.diagnostics.size(), c.messages.size());
  for (std::size_t i = 0; i < c.messages.size(); ++i) {
    EXPECT_EQ(result.diagnostics[i].level, c.messages[i].level) << result.diagnostics[i].message;
    for (const std::string& part : c.messages[i].contains) {
      EXPECT_NE(result.diagnostics[i].message.find(part), std::string::npos)
          << "'" << part << "' not in: " << result.diagnostics[i].message;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ReadPolygons, ::testing::ValuesIn(read_cases),
                         [](const auto& info) { return info.param.name; });

// EXPECT_EQ on doubles allows no tolerance: the parsed 0.1 has to be the very double the compiler
// makes of the literal, so a reader that went through float would fail.
TEST(ReadPolygons, KeepsCoordinatesExactly) {
  const ReadResult wkt = read_polygons("POLYGON ((0.1 -2.5e-3, 1e300 7, -0 3))", "a.wkt");
  const ReadResult json = read_polygons("[[[0.1,-2.5e-3],[1e300,7],[-0.0,3]]]", "a.json");
  for (const ReadResult* r : {&wkt, &json}) {
    ASSERT_EQ(r->polygons.size(), 1u);
    const Ring& ring = r->polygons[0].rings[0];
    EXPECT_EQ(ring[0].x, 0.1);
    EXPECT_EQ(ring[0].y, -2.5e-3);
    EXPECT_EQ(ring[1].x, 1e300);
    // Negative zero compares equal to zero, so only the sign bit shows whether the minus survived.
    EXPECT_TRUE(std::signbit(ring[2].x));
  }
}

// One input that must give at least one error. The parts are looked for in the first error alone,
// and polygons_still_read is the exact number of polygons kept, not a minimum.
struct BadCase {
  std::string name;
  std::string text;
  std::vector<std::string> contains;  // in the first error
  std::size_t polygons_still_read;
};

// Features, lines and columns count from 1 but JSON pointers from 0:
// /features/1/geometry/coordinates/0/2/0 is feature 2, its first ring, third position, first
// number. In "[[[-1e999,1e999],[0,0],]]" column 24 is the bracket after the trailing comma, so the
// two overflows before it must not shift the place of the syntax error.
const std::vector<BadCase> bad_cases = {
    {"NonNumberNamesFeatureAndPointer",
     collection(feature("{}", polygon_json(square)) + "," +
                feature(R"({"name":"Oz"})", polygon_json(R"([[0,0],[1,0],["1",1]])"))),
     {"in.txt", "feature 2 \"Oz\"", "/features/1/geometry/coordinates/0/2/0",
      "a string, not a number"},
     1},
    {"PositionWithOneNumber",
     polygon_json("[[0,0],[1],[1,1]]"),
     {"/coordinates/0/1", "at least two numbers"},
     0},
    {"RingThatIsNotAnArray", "[" + square + ",5]", {"rings at /1", "a ring must be an array"}, 0},
    {"MalformedJsonGivesLineAndColumn",
     "{\"type\":\"Polygon\",\n \"coordinates\": [[0,0],}",
     {"line 2, column", "malformed JSON"},
     0},
    {"OverflowingJsonNumberNamesFeatureAndPointer",
     collection(feature(R"({"name":"far"})", polygon_json("[[0,0],[1e999,0],[1,1]]")) + "," +
                feature(R"({"name":"near"})", polygon_json("[[0,0],[1,0],[1,1]]"))),
     {"feature 1 \"far\" at /features/0/geometry/coordinates/0/1/0",
      "coordinate 1e999 is not finite"},
     1},
    {"SyntaxErrorAfterOverflowsKeepsItsColumn",
     "[[[-1e999,1e999],[0,0],]]",
     {"line 1, column 24", "malformed JSON"},
     0},
    {"TooManyOverflowsEndTheParse",
     "[[" +
         [] {
           std::string points;
           // Each round adds ten characters after the two opening brackets. Sixteen points fill
           // columns 3 to 162, the seventeenth opens at 163 and its 1e999 starts at 164, the
           // column expected below. Sixteen overflows are thus let through and the next ends the
           // parse; a longer or shorter point would move that column.
           for (int i = 0; i < 20; ++i) points += "[1e999,0],";
           return points;
         }() +
         "[0,0]]]",
     {"line 1, column 164", "number 1e999 is out of range (not finite)"},
     0},
    {"UnknownGeoJsonType",
     R"({"type":"Polygonn","coordinates":[]})",
     {"unknown geometry type \"Polygonn\""},
     0},
    {"FeatureWithoutGeometry",
     collection(R"({"type":"Feature","properties":{}})"),
     {"feature 1", "needs a \"geometry\""},
     0},
    {"TooDeepGeometryCollections", nested_collections(100), {"nested more than"}, 0},
    // Not well-formed: what comes before the first break is kept, as in a
    // GeoJSON file read as it comes; reading goes on to report every error.
    {"WktSyntaxErrorKeepsOnlyWhatCameBefore",
     "POLYGON ((0 0, 1 0, 1 1))\nPOLYGON ((0 0, 1 0, x 1))\nPOLYGON ((0 0, 1 0, 1 1))\n"
     "POLYGON ((0 0, 1 0, 1 1)",
     {"geometry 2 at line 2, column 21", "expected a number, found 'x'"},
     1},
    {"WktBadValueLosesOnlyItsGeometry",
     "POLYGON ((0 0, 1 0, 1 nan))\nLINESTRING (0 0, 1 1)\nPOLYGON ((0 0, 1 0, 1 1))",
     {"geometry 1", "nan is not finite"},
     1},
    {"WktNotFinite",
     "POLYGON ((0 0, 1 0, 1 nan))",
     {"geometry 1", "column 23", "nan is not finite"},
     0},
    {"WktOverflow", "POLYGON ((0 0, 1 0, 1 -1e400))", {"-1e400 is not finite"}, 0},
    {"WktUnsupportedType", "LINESTRING (0 0, 1 1)", {"unsupported geometry type LINESTRING"}, 0},
    {"WktUnclosedParenthesis",
     "POLYGON ((0 0, 1 0, 1 1)",
     {"expected ')', found the end of the input"},
     0},
    {"EmptyInput", " \n ", {"in.txt", "empty input"}, 0},
    {"UnknownFormat", "# not a polygon", {"line 1, column 1", "cannot tell the format"}, 0},
};

void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }

class ReadBadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(ReadBadInput, NamesThePlaceAndKeepsTheRest) {
  const BadCase& c = GetParam();
  const ReadResult result = read_polygons(c.text, "in.txt");
  // The search below uses its result without comparing it to end(), so the test has to stop here
  // when no error was reported.
  ASSERT_TRUE(result.has_errors());
  // Further errors may follow the first, as in WktBadValueLosesOnlyItsGeometry, where the
  // LINESTRING is one too; they are not compared.
  const auto error = std::find_if(result.diagnostics.begin(), result.diagnostics.end(),
                                  [](const Diagnostic& d) { return d.level == Level::error; });
  for (const std::string& part : c.contains) {
    EXPECT_NE(error->message.find(part), std::string::npos)
        << "'" << part << "' not in: " << error->message;
  }
  EXPECT_EQ(result.polygons.size(), c.polygons_still_read);
}

INSTANTIATE_TEST_SUITE_P(Errors, ReadBadInput, ::testing::ValuesIn(bad_cases),
                         [](const auto& info) { return info.param.name; });

// Every cut of valid input is bad input of some kind: the readers must answer
// it with messages, never with an exception or a point that is not finite.
TEST(ReadPolygons, EveryPrefixOfValidInputIsHandled) {
  const std::vector<std::string> inputs = {
      collection(feature(R"({"name":"a"})", polygon_json(square + "," + hole))),
      "MULTIPOLYGON Z (((0 0 0, 1 0 0, 1 1 0, 0 0 0)), EMPTY)",
      "[" + square + "," + hole + "]",
  };
  for (const std::string& text : inputs) {
    for (std::size_t n = 0; n <= text.size(); ++n) {
      ReadResult result;
      // The view ends at the cut, but the rest of the text still lies behind it in memory with no
      // terminator between, so a reader that ignored the length would find more input there.
      ASSERT_NO_THROW(result = read_polygons(std::string_view(text).substr(0, n), "cut")) << n;
      for (const Polygon& p : result.polygons) {
        for (const Ring& ring : p.rings) {
          for (const _point2d& point : ring)
            ASSERT_TRUE(std::isfinite(point.x) && std::isfinite(point.y));
        }
      }
      // A cut may lose every polygon, but not silently. The complete text, and a cut that still
      // yields a polygon, may go without a message.
      if (n < text.size() && result.polygons.empty()) {
        EXPECT_FALSE(result.diagnostics.empty()) << text.substr(0, n);
      }
    }
  }
}

}  // namespace
}  // namespace polytess::cli
