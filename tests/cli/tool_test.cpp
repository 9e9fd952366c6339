// tess as a user meets it: a real process, real files, its exit status, what
// it writes and what it says.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/run.h"

namespace polytess::cli::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The tests start the built program through run_program and judge it by exit status, standard
// output, standard error and the files it leaves. The Tool fixture gives a test its folder and the
// helpers to fill it. Two tables, format_cases and error_cases, drive the parameterised suites for
// accepted input and for failures. For the output formats the JSON result is parsed into a
// Reference first, and GeoJSON, OBJ and CSV from a second run over the same inputs are then
// compared with it triangle by triangle.
const std::string examples = std::string(POLYTESS_EXAMPLES) + "/data";

ProgramRun tess(const std::vector<std::string>& args, const std::string& input = "") {
  return run_program(TESS_PATH, args, input);
}

// The folder's helpers come in by protected inheritance, so a test body calls file(), path() and
// folder_ as its own members. file() hands back the path of what it wrote, ready to be used as an
// argument.
class Tool : public ::testing::Test, protected TestFolder {};

// Points as [[x, y], ...] for comparing with the JSON output.
json points_json(const std::vector<std::pair<double, double>>& points) {
  // Starting from an explicit array keeps an empty list as [] where a default json would stay null
  // and compare unequal.
  json out = json::array();
  // The inner braces become a two-element array. The library compares numbers by value, so the
  // double 4.0 here equals an integer 4 in the parsed output.
  for (const auto& [x, y] : points) out.push_back({x, y});
  return out;
}

// The length of ids is also the expected number of polygons, in output order. Points and rings are
// checked for the first polygon only.
struct FormatCase {
  std::string name;
  std::string file_name;  // empty: standard input
  std::string text;
  std::vector<std::string> ids;
  json first_points;  // the first polygon's points as the module gets them
  // The number of points in each ring, in order: {4, 4} splits eight points into an outer ring of
  // four and a hole of four.
  json first_rings;
};

// Must stay above format_cases: that table copies it during static initialization, which runs from
// top to bottom within a file.
const json square_points = points_json({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
// The outer ring's four points come first and the hole's four follow in the same flat list,
// without either ring's closing point.
const json plate_points =
    points_json({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}, {1, 2}, {2, 2}, {2, 1}});

// The ids show what counts as a polygon. A Point in a collection and an EMPTY geometry give none,
// and an EMPTY part takes no number: in the StandardInput case it stands second of three parts,
// yet the ids are #1 and #2. A part number is added for the multipolygons, while a plain polygon
// keeps its bare name.
const std::vector<FormatCase> format_cases = {
    {"GeoJsonFeatureCollection",
     "plots.geojson",
     R"({"type":"FeatureCollection","features":[
        {"type":"Feature","properties":{"name":"north"},"geometry":{"type":"Polygon","coordinates":
          [[[0,0],[4,0],[4,4],[0,4],[0,0]],[[1,1],[1,2],[2,2],[2,1],[1,1]]]}},
        {"type":"Feature","properties":{"name":"south"},"geometry":{"type":"MultiPolygon","coordinates":
          [[[[0,0],[4,0],[4,4],[0,0]]],[[[5,5],[6,5],[6,6],[5,5]]]]}}]})",
     {"north", "south#1", "south#2"},
     plate_points,
     {4, 4}},
    {"GeoJsonGeometryCollection",
     "gc.json",
     R"({"type":"GeometryCollection","geometries":[{"type":"Polygon","coordinates":[[[0,0],[4,0],[4,4],[0,4],[0,0]]]},
        {"type":"Point","coordinates":[1,1]}]})",
     {"geometry"},
     square_points,
     {4}},
    {"Wkt",
     "plot.wkt",
     "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0), (1 1, 1 2, 2 2, 2 1, 1 1))\nMULTIPOLYGON EMPTY\n",
     {"geometry 1"},
     plate_points,
     {4, 4}},
    {"RingArrayWithoutClosingPoints",
     "plot.json",
     "[[[0,0],[4,0],[4,4],[0,4]],[[1,1],[1,2],[2,2],[2,1]]]",
     {"rings"},
     plate_points,
     {4, 4}},
    {"StandardInput",
     "",
     "MULTIPOLYGON (((0 0, 4 0, 4 4, 0 4, 0 0)), EMPTY, ((5 5, 6 5, 6 6, 5 5)))",
     {"geometry 1#1", "geometry 1#2"},
     square_points,
     {4}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FormatCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class InputFormat : public Tool, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(InputFormat, ReachesTheModuleWithoutClosingPoints) {
  const FormatCase& c = GetParam();
  const bool from_stdin = c.file_name.empty();
  // "-" makes the program read standard input. The same string is expected back as the polygon's
  // source below, so a path and "-" need no separate check.
  const std::string input = from_stdin ? "-" : file(c.file_name, c.text);
  const ProgramRun run = tess({"-f", "json", input}, from_stdin ? c.text : "");
  ASSERT_EQ(run.status, 0) << describe(run);
  const json out = json::parse(run.out);
  // Fatal, because the loop indexes a const json, where an index past the end is undefined
  // behaviour and not a new element.
  ASSERT_EQ(out["polygons"].size(), c.ids.size()) << run.out;
  for (std::size_t i = 0; i < c.ids.size(); ++i) {
    const json& polygon = out["polygons"][i];
    EXPECT_EQ(polygon["id"], c.ids[i]);
    EXPECT_EQ(polygon["source"], input);
    EXPECT_FALSE(polygon["triangles"].empty()) << polygon.dump();
    // The "error" key belongs to polygons whose tesselation failed; error_cases looks for it
    // there.
    EXPECT_FALSE(polygon.contains("error"));
  }
  EXPECT_EQ(out["polygons"][0]["points"], c.first_points);
  EXPECT_EQ(out["polygons"][0]["rings"], c.first_rings);
}

// A named pipe (or a shell's <(...)) can be read once only: the format is
// told from what is read, not from a look ahead that would lose it.
TEST_P(InputFormat, ReadsTheSameFromANamedPipe) {
  const FormatCase& c = GetParam();
  // Both runs read a file called "in" from their own current folder. The source name in the two
  // outputs is then the same, which lets them be compared as whole strings, and the name has no
  // extension that could give the format away.
  for (const std::string folder : {"file", "pipe"}) fs::create_directory(path(folder));
  write_text(path("file/in"), c.text);
  ASSERT_EQ(mkfifo(path("pipe/in").c_str(), 0600), 0);
  // exec replaces the shell with the program, so the status that comes back is the program's own.
  const ProgramRun from_file = run_program(
      "/bin/sh",
      {"-c", "cd " + path("file") + " && exec " + std::string(TESS_PATH) + " -f json in"});
  // Opening a named pipe for writing blocks until someone opens it for reading. The writer
  // therefore runs in the background; in the foreground the shell would wait there and never reach
  // the program. timeout ends a copy that stalls after the pipe is open.
  const ProgramRun from_pipe = run_program(
      "/bin/sh", {"-c", "cd " + path("pipe") + " && (timeout 10 cat ../file/in > in &) && exec " +
                            std::string(TESS_PATH) + " -f json in"});
  ASSERT_EQ(from_file.status, 0) << describe(from_file);
  EXPECT_EQ(from_pipe.status, 0) << describe(from_pipe);
  EXPECT_EQ(from_pipe.out, from_file.out) << describe(from_pipe);
}

// The case's name becomes the end of the test's name, so it must be unique in the table and
// consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tool, InputFormat, ::testing::ValuesIn(format_cases),
                         [](const auto& info) { return info.param.name; });

// The JSON output is the reference the other formats are checked against.
struct Reference {
  // The triangles hold indices into this polygon's own points, counted from 0, and not into a list
  // shared by the whole output.
  struct Polygon {
    std::string source, id;
    std::vector<std::pair<double, double>> points;
    std::vector<std::array<int, 3>> triangles;
  };
  std::vector<Polygon> polygons;
  // Sums over the polygons, which give the expected number of GeoJSON features, CSV rows, and OBJ
  // faces and vertices.
  std::size_t triangles = 0;
  std::size_t points = 0;
};

// Expects the output of a run that ended with 0, as the callers assert first. Text that is not
// JSON throws, which GoogleTest reports as a failure.
Reference reference_of(const std::string& text) {
  Reference ref;
  const json document = json::parse(text);
  for (const json& p : document["polygons"]) {
    Reference::Polygon polygon{p["source"], p["id"], {}, {}};
    for (const json& xy : p["points"]) polygon.points.emplace_back(xy[0], xy[1]);
    for (const json& t : p["triangles"]) polygon.triangles.push_back({t[0], t[1], t[2]});
    // Both sums are taken before the move below, which leaves the local polygon's vectors without
    // their elements.
    ref.triangles += polygon.triangles.size();
    ref.points += polygon.points.size();
    ref.polygons.push_back(std::move(polygon));
  }
  return ref;
}

// A final newline adds no empty last element: "a\nb\n" gives two lines, so the size can be
// compared with a row count.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Splits one CSV record, undoing quotes.
std::vector<std::string> csv_fields(const std::string& line) {
  // Starting with one empty field makes n separating commas give n + 1 fields, and an empty line
  // one. The record has to lie on a single line, since the caller has already split the text at
  // newlines.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // The doubled quote is tested before the single one, or it would close and reopen the field
    // and be lost. In "a ""b"", c",0 the first quote opens the field, each pair adds one quote,
    // the comma inside is kept and the last quote closes it: the fields are a "b", c and 0.
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"')
      fields.back() += '"', ++i;
    else if (c == '"')
      quoted = !quoted;
    else if (c == ',' && !quoted)
      fields.emplace_back();
    else
      fields.back() += c;
  }
  return fields;
}

class OutputFormats : public Tool {
 protected:
  void SetUp() override {
    Tool::SetUp();
    // A name with a comma and quotes, which CSV must quote.
    inputs_ = {
        examples + "/letters.geojson", examples + "/stars.wkt",
        file("odd.geojson", R"({"type":"Feature","properties":{"name":"a \"b\", c"},"geometry":
                   {"type":"Polygon","coordinates":[[[0,0],[3,0],[3,3],[0,3],[0,0]]]}})")};
    std::vector<std::string> args{"-f", "json"};
    args.insert(args.end(), inputs_.begin(), inputs_.end());
    const ProgramRun run = tess(args);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test compares against a
    // missing reference.
    ASSERT_EQ(run.status, 0) << describe(run);
    ref_ = reference_of(run.out);
    // Keeps the comparisons from passing on a short or empty list. stars.wkt gives three polygons,
    // as the statistics test also expects, and odd.geojson one, which leaves two for the letters.
    ASSERT_EQ(ref_.polygons.size(), 6u);
  }

  // Passes the inputs in the same order as the JSON run, which is what lets the tests walk both
  // results side by side. The result is written with -o and then put in run.out in place of
  // standard output, so callers must check the status before they trust the text.
  ProgramRun in_format(const std::string& format) {
    std::vector<std::string> args{"--format", format, "-o", path("out." + format)};
    args.insert(args.end(), inputs_.begin(), inputs_.end());
    ProgramRun run = tess(args);
    run.out = read_text(path("out." + format));
    return run;
  }

  std::vector<std::string> inputs_;
  Reference ref_;
};

TEST_F(OutputFormats, GeoJsonHoldsEveryTriangleAsAClosedRing) {
  const ProgramRun run = in_format("geojson");
  ASSERT_EQ(run.status, 0) << describe(run);
  const json out = json::parse(run.out);
  EXPECT_EQ(out["type"], "FeatureCollection");
  ASSERT_EQ(out["features"].size(), ref_.triangles);
  // Counts features over the whole file, while t starts again at 0 for each polygon, as the
  // "triangle" property is expected to.
  std::size_t k = 0;
  for (const auto& polygon : ref_.polygons) {
    for (std::size_t t = 0; t < polygon.triangles.size(); ++t, ++k) {
      const json& feature = out["features"][k];
      EXPECT_EQ(feature["properties"]["polygon"], polygon.id);
      EXPECT_EQ(feature["properties"]["triangle"], t);
      const json& ring = feature["geometry"]["coordinates"][0];
      ASSERT_EQ(ring.size(), 4u);
      EXPECT_EQ(ring[0], ring[3]);
      for (int corner = 0; corner < 3; ++corner) {
        // A corner is an index, so the point is looked up in the reference. The ring must list the
        // corners in the triangle's own order; a rotated or reversed ring fails.
        const auto& p = polygon.points[static_cast<std::size_t>(
            polygon.triangles[t][static_cast<std::size_t>(corner)])];
        // An exact comparison: both formats have to write coordinates that read back as the same
        // double.
        EXPECT_EQ(ring[static_cast<std::size_t>(corner)], json({p.first, p.second}));
      }
    }
  }
}

TEST_F(OutputFormats, ObjCountsVerticesAcrossTheFile) {
  const ProgramRun run = in_format("obj");
  ASSERT_EQ(run.status, 0) << describe(run);
  std::vector<std::pair<double, double>> vertices;
  std::vector<std::array<std::size_t, 3>> faces;
  std::size_t objects = 0;
  // Lines of other kinds, such as comments, are passed over.
  for (const std::string& line : lines_of(run.out)) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "v") {
      double x, y, z;
      in >> x >> y >> z;
      vertices.emplace_back(x, y);
      EXPECT_EQ(z, 0);
    } else if (kind == "f") {
      std::array<std::size_t, 3> f;
      in >> f[0] >> f[1] >> f[2];
      faces.push_back(f);
    } else if (kind == "o") {
      ++objects;
      // The search starts at position 2, past the "o" and the blank that separates it from the
      // name.
      EXPECT_EQ(line.find(' ', 2), std::string::npos) << "an object name with a blank: " << line;
    }
  }
  EXPECT_EQ(objects, ref_.polygons.size());
  ASSERT_EQ(vertices.size(), ref_.points);
  ASSERT_EQ(faces.size(), ref_.triangles);
  // OBJ numbers its vertices from 1 through the whole file, whereas the reference starts at 0 in
  // each polygon. base is the number of points in the polygons already passed: after a first
  // polygon of 4 points, index 5 means 5 - 1 - 4 = 0, the second polygon's first point.
  std::size_t base = 0, k = 0;
  for (const auto& polygon : ref_.polygons) {
    for (const auto& t : polygon.triangles) {
      for (int corner = 0; corner < 3; ++corner) {
        const std::size_t index = faces[k][static_cast<std::size_t>(corner)];
        // Fatal, since 0 - 1 would wrap round to a huge unsigned index on the next line.
        ASSERT_GE(index, 1u);
        EXPECT_EQ(vertices[index - 1],
                  polygon.points[static_cast<std::size_t>(t[static_cast<std::size_t>(corner)])]);
        // Equal coordinates are not enough: a face could point to another polygon's vertex at the
        // same place. This pins the index itself.
        EXPECT_EQ(index - 1 - base, static_cast<std::size_t>(t[static_cast<std::size_t>(corner)]));
      }
      ++k;
    }
    base += polygon.points.size();
  }
}

TEST_F(OutputFormats, CsvRowsMatchTrianglesAndQuoteNames) {
  const ProgramRun run = in_format("csv");
  ASSERT_EQ(run.status, 0) << describe(run);
  const std::vector<std::string> lines = lines_of(run.out);
  // The one extra line is the header.
  ASSERT_EQ(lines.size(), ref_.triangles + 1);
  EXPECT_EQ(lines[0], "source,polygon,triangle,a,b,c,ax,ay,bx,by,cx,cy");
  std::size_t row = 1;
  for (const auto& polygon : ref_.polygons) {
    for (std::size_t t = 0; t < polygon.triangles.size(); ++t, ++row) {
      const std::vector<std::string> f = csv_fields(lines[row]);
      ASSERT_EQ(f.size(), 12u) << lines[row];
      EXPECT_EQ(f[0], polygon.source);
      EXPECT_EQ(f[1], polygon.id);
      EXPECT_EQ(std::stoul(f[2]), t);
      // The three indices are in columns 3 to 5 and the coordinate pairs start at column 6. For
      // corner 1 that is column 4 for b, 8 for bx and 9 for by.
      for (std::size_t corner = 0; corner < 3; ++corner) {
        const int index = polygon.triangles[t][corner];
        EXPECT_EQ(std::stoi(f[3 + corner]), index);
        EXPECT_EQ(std::stod(f[6 + 2 * corner]),
                  polygon.points[static_cast<std::size_t>(index)].first);
        EXPECT_EQ(std::stod(f[7 + 2 * corner]),
                  polygon.points[static_cast<std::size_t>(index)].second);
      }
    }
  }
  // Looks at the raw text, because csv_fields has already undone the quoting in the checks above.
  EXPECT_NE(run.out.find("\"a \"\"b\"\", c\""), std::string::npos);
}

// Several hundred small stars, different in size and point count.
std::string many_stars(int count) {
  std::ostringstream out;
  // 17 significant digits are enough for a double to read back unchanged, so the closing point
  // stays equal to the first.
  out.precision(17);
  out << R"({"type":"FeatureCollection","features":[)";
  for (int i = 0; i < count; ++i) {
    const int tips = 3 + i % 9;
    out << (i ? "," : "") << R"({"type":"Feature","properties":{"name":"star )" << i
        << R"("},"geometry":{"type":"Polygon","coordinates":[[)";
    // The loop takes one step more than there are points in order to close the ring. With 3 tips k
    // runs from 0 to 6, and k % 6 brings the last angle back to exactly 0; computing it at a full
    // turn would give a sine that is not quite 0.
    for (int k = 0; k <= 2 * tips; ++k) {
      const double angle = M_PI * (k % (2 * tips)) / tips;
      // Even steps are tips and odd ones the notches between them. The last step is even like the
      // first, so the two radii agree as well.
      const double radius = k % 2 ? 1 + 0.1 * (i % 7) : 3 + 0.01 * i;
      // The centres lie on a grid, 40 to a row and 10 apart: star 45 is centred at (50, 10).
      out << (k ? "," : "") << "[" << (i % 40) * 10 + radius * std::cos(angle) << ","
          << (i / 40) * 10 + radius * std::sin(angle) << "]";
    }
    out << "]]}}";
  }
  out << "]}";
  return out.str();
}

TEST_F(Tool, OneWorkerAndEightGiveTheSameBytes) {
  const std::string stars = file("stars.geojson", many_stars(300));
  for (const std::string format : {"json", "csv"}) {
    const ProgramRun one = tess(
        {"-j", "1", "-f", format, "--svg", path("one.svg"), stars, examples + "/plate.geojson"});
    const ProgramRun eight = tess(
        {"-j", "8", "-f", format, "--svg", path("eight.svg"), stars, examples + "/plate.geojson"});
    ASSERT_EQ(one.status, 0) << describe(one);
    ASSERT_EQ(eight.status, 0) << describe(eight);
    // A plain bool comparison, so that a failure does not print both outputs in full.
    EXPECT_TRUE(one.out == eight.out) << format << " differs";
    EXPECT_TRUE(read_text(path("one.svg")) == read_text(path("eight.svg")));
  }
}

// More than a thousand polygons: a bar on a terminal, none with --quiet or
// when standard error is a file.
TEST_F(Tool, ProgressBarOnlyOnATerminal) {
  if (std::string(SCRIPT_PATH).empty()) GTEST_SKIP() << "script (util-linux) is not installed";
  std::string many;
  for (int i = 0; i < 1100; ++i)
    many += "POLYGON ((" + std::to_string(i) + " 0, " + std::to_string(i + 1) + " 0, 0 1))\n";
  const std::string input = file("many.wkt", many);
  const std::string command = std::string(TESS_PATH) + " -o " + path("out.json") + " " + input;
  // script runs the command on a pseudo-terminal, and what the command says there, standard error
  // included, arrives in out. -e passes on the command's exit status in place of script's own, and
  // /dev/null takes the typescript.
  const ProgramRun terminal = run_program(SCRIPT_PATH, {"-qec", command, "/dev/null"});
  const ProgramRun quiet = run_program(SCRIPT_PATH, {"-qec", command + " --quiet", "/dev/null"});
  const ProgramRun file_only = tess({"-o", path("out.json"), input});
  for (const ProgramRun* run : {&terminal, &quiet, &file_only})
    ASSERT_EQ(run->status, 0) << describe(*run);
  EXPECT_NE(terminal.out.find("1100 features, 1100 polygons read, 1100 written"), std::string::npos)
      << terminal.out;
  // The triangles go to out.json, so the word could only come from the progress line.
  EXPECT_EQ(quiet.out.find("polygons"), std::string::npos) << quiet.out;
  EXPECT_EQ(file_only.err, "");
}

// A part in err_contains or out_contains may stand anywhere in the text, in any order. An empty
// out_contains is a check too: standard output must then be empty.
struct ErrorCase {
  std::string name;
  std::map<std::string, std::string> files;  // written to the test folder
  std::vector<std::string> args;             // "@name" stands for that file's path
  int status;
  std::vector<std::string> err_contains;
  std::vector<std::string> out_contains;  // polygons still done
};

// Defined ahead of error_cases, which copies it during static initialization. Finding "good one"
// in the output shows that a sound polygon was still written beside a bad one.
const std::string good = R"({"type":"Feature","properties":{"name":"good one"},"geometry":
    {"type":"Polygon","coordinates":[[[0,0],[4,0],[4,4],[0,4],[0,0]]]}})";

// Status 0 goes with warnings alone, 1 with a failed tesselation, and 2 with unreadable input, bad
// options, an unusable module or output that cannot be written; code -12 is a tesselation failure
// that still ends with 2. Lines, columns and features count from 1 but JSON pointers from 0, so
// "feature 2" is /features/1. Where ANSWERING_MODULE is used, the code expected is the ring's
// first x coordinate.
const std::vector<ErrorCase> error_cases = {
    {"MissingFile",
     {{"good.json", good}},
     {"@nope.json", "@good.json"},
     2,
     {"tess: error: ", "nope.json: cannot open: No such file or directory"},
     {"good one"}},
    {"Folder",
     {{"good.json", good}},
     {"@", "@good.json"},
     2,
     {"cannot open: not a vector source GDAL reads"},
     {"good one"}},
    {"MalformedJson",
     {{"bad.json", "{\"type\": \"Polygon\",\n  \"coordinates\": [[[0,0],]]}"}, {"good.json", good}},
     {"@bad.json", "@good.json"},
     2,
     {"bad.json: line 2, column 26: malformed JSON"},
     {"good one"}},
    {"NonNumberCoordinate",
     {{"bad.geojson",
       R"({"type":"FeatureCollection","features":[)" + good + "," +
           R"({"type":"Feature","properties":{"name":"Oz"},"geometry":{"type":"Polygon",
                             "coordinates":[[[0,0],[1,0],[1,true]]]}}]})"}},
     {"@bad.geojson"},
     2,
     {"bad.geojson: feature 2 \"Oz\" at /features/1/geometry/coordinates/0/2/1: coordinate is a "
      "boolean, not a number"},
     {"good one"}},
    {"NotFiniteWkt",
     {{"bad.wkt", "POLYGON ((0 0, 1 0, 1 1))\nPOLYGON ((0 0, 1 0, inf 1))\n"}},
     {"@bad.wkt"},
     2,
     {"bad.wkt: geometry 2 at line 2, column 21: coordinate inf is not finite"},
     {"geometry 1"}},
    {"StrictStopsBeforeTesselating",
     {{"bad.json", "[[[0,0],[1,0],[1,null]]]"}, {"good.json", good}},
     {"--strict", "@good.json", "@bad.json"},
     2,
     {"bad.json: rings at /0/2/1: coordinate is null"},
     {}},
    {"ShortRingIsWarnedAndKept",
     {{"short.json", "[[[0,0],[4,0],[4,4],[0,4]],[[1,1],[2,2]]]"}},
     {"@short.json"},
     0,
     {"tess: warning: ", "short.json: rings, ring 1 (hole 1): only 2 distinct points"},
     {"[1.0,1.0],[2.0,2.0]"}},
    {"EmptyOuterRingLeavesThePolygonOut",
     {{"empty.json", "[[]]"}},
     {"@empty.json"},
     0,
     {"tess: warning: ", "empty.json: rings, ring 0 (outer): no points; the polygon is left out"},
     {"{\"polygons\":["}},
    // The module would take a point for the empty ring and read past the polygon's.
    {"EmptyOuterRingWithHolesLeavesThePolygonOut",
     {{"holes.json", "[[],[[0,0],[4,0],[4,4],[0,4]],[[1,1],[1,2],[2,2],[2,1]]]"}, {"good.json", good}},
     {"@holes.json", "@good.json"},
     0,
     {"holes.json: rings, ring 0 (outer): no points; the polygon is left out"},
     {"good one"}},
    {"ShortOuterRingLeavesThePolygonOut",
     {{"short.json", "[[[0,0],[1,0]],[[1,1],[1,2],[2,2],[2,1]]]"}},
     {"@short.json"},
     0,
     {"ring 0 (outer): only 2 distinct points, fewer than three: it encloses no area; the "
      "polygon is left out"},
     {"{\"polygons\":["}},
    {"CollinearOuterRingIsWarned",
     {{"line.json", "[[[0,0],[1,1],[2,2],[3,3]]]"}},
     {"@line.json"},
     0,
     {"ring 0 (outer): all 4 points on one line: it encloses no area, so its triangles have "
      "none either"},
     {"\"triangles\":[["}},
    {"TesselationErrorCode",
     {{"fails.json", "[[[-9,0],[1,0],[1,1]]]"}, {"good.json", good}},
     {"--plugin", ANSWERING_MODULE, "@fails.json", "@good.json"},
     1,
     {"fails.json: rings: tesselation failed with code -9 (invalid argument)"},
     {"good one", "\"error\":-9"}},
    {"TesselationNotSupported",
     {{"fails.json", "[[[-4,0],[1,0],[1,1]]]"}},
     {"--plugin", ANSWERING_MODULE, "@fails.json"},
     1,
     {"tesselation failed with code -4 (not supported)"},
     {"\"error\":-4"}},
    {"TesselationWithAnUnknownCode",
     {{"fails.json", "[[[-7,0],[1,0],[1,1]]]"}},
     {"--plugin", ANSWERING_MODULE, "@fails.json"},
     1,
     {"tesselation failed with code -7 (not a result code of the module)"},
     {"\"error\":-7"}},
    {"ModuleOutOfMemoryEndsWithTwo",
     {{"fails.json", "[[[-12,0],[1,0],[1,1]]]"}, {"good.json", good}},
     {"--plugin", ANSWERING_MODULE, "@fails.json", "@good.json"},
     2,
     {"tesselation failed with code -12 (out of memory)"},
     {"good one", "\"error\":-12"}},
    {"TesselationErrorUnderStrict",
     {{"fails.json", "[[[-9,0],[1,0],[1,1]]]"}},
     {"--strict", "-q", "--plugin", ANSWERING_MODULE, "@fails.json"},
     1,
     {"tesselation failed with code -9 (invalid argument)",
      "--strict: stopped at the first failed tesselation; nothing written"},
     {}},
    {"ManyErrorsAreCountedPastAHundred",
     {{"bad.wkt",
       [] {
         // 150 bad lines against a limit of 100 messages: the hundredth is still said and the
         // other 50 are only counted.
         std::string lines;
         for (int i = 0; i < 150; ++i) lines += "POLYGON ((0 0, 1 x))\n";
         return lines;
       }()}},
     {"@bad.wkt"},
     2,
     {"geometry 100 at line 100", "bad.wkt: 50 more errors and 0 more warnings not shown",
      "no polygon could be read; nothing written"},
     {}},
    {"NoInputFiles", {}, {"--stats"}, 2, {"no input files"}, {}},
    {"UnknownOption", {{"good.json", good}}, {"--frobnicate", "@good.json"}, 2, {"frobnicate"}, {}},
    {"UnknownFormat", {{"good.json", good}}, {"-f", "svg", "@good.json"}, 2, {"svg"}, {}},
    {"ZeroJobs", {{"good.json", good}}, {"-j", "0", "@good.json"}, 2, {"--jobs"}, {}},
    {"MissingPlugin",
     {{"good.json", good}},
     {"--plugin", "@none.so", "@good.json"},
     2,
     {"cannot load module", "none.so"},
     {}},
    {"PluginThatIsNoModule",
     {{"good.json", good}},
     {"--plugin", "@good.json", "@good.json"},
     2,
     {"cannot load module"},
     {}},
    {"UnwritableOutput",
     {{"good.json", good}},
     {"-o", "@missing/folder/out.json", "@good.json"},
     2,
     {"missing/folder/out.json: cannot write"},
     {}},
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

class Errors : public Tool, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(Errors, ExitStatusAndMessage) {
  const ErrorCase& c = GetParam();
  for (const auto& [name, text] : c.files) file(name, text);
  std::vector<std::string> args;
  // Nothing checks that the file exists, which is how the missing ones are named. A lone "@"
  // becomes path("") and stands for the test folder itself.
  for (const std::string& a : c.args) args.push_back(a.starts_with("@") ? path(a.substr(1)) : a);
  const ProgramRun run = tess(args);
  EXPECT_EQ(run.status, c.status) << describe(run);
  for (const std::string& part : c.err_contains) {
    EXPECT_NE(run.err.find(part), std::string::npos) << "'" << part << "' not said:\n"
                                                     << describe(run);
  }
  for (const std::string& part : c.out_contains) {
    EXPECT_NE(run.out.find(part), std::string::npos) << "'" << part << "' not written:\n"
                                                     << describe(run);
  }
  if (c.out_contains.empty()) {
    EXPECT_EQ(run.out, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Tool, Errors, ::testing::ValuesIn(error_cases),
                         [](const auto& info) { return info.param.name; });

// A module named without a slash is a file in the current folder, not a
// name for the loader to look up in its search path.
TEST_F(Tool, PluginNamedWithoutASlashIsInTheCurrentFolder) {
  fs::copy_file(ANSWERING_MODULE, path("mine.so"));
  file("good.json", good);
  const std::string in_folder = "cd " + folder_ + " && exec " + std::string(TESS_PATH);
  const ProgramRun mine = run_program("/bin/sh", {"-c", in_folder + " --plugin mine.so good.json"});
  EXPECT_EQ(mine.status, 0) << describe(mine);
  // Shows that the copied module answered: a square of four points takes two triangles to cover,
  // and this answer has one.
  EXPECT_NE(mine.out.find("\"triangles\":[[0,1,2]]"), std::string::npos) << describe(mine);
  // The loader would find libc.so.6 in its search path. The refusal, with "./" before the name,
  // shows that only the current folder was tried.
  const ProgramRun system =
      run_program("/bin/sh", {"-c", in_folder + " --plugin libc.so.6 good.json"});
  EXPECT_EQ(system.status, 2) << describe(system);
  EXPECT_NE(system.err.find("cannot load module ./libc.so.6"), std::string::npos)
      << describe(system);
}

TEST(Version, NamesTheModuleVersionStringAndNumber) {
  const ProgramRun run = tess({"--version"});
  ASSERT_EQ(run.status, 0) << describe(run);
  // The dot does not match a newline, so the version text and the number in parentheses must be on
  // the same line, with the number at its end.
  EXPECT_TRUE(std::regex_search(run.out, std::regex(R"(version \S.* \(\d+\)\n)"))) << run.out;
  EXPECT_NE(run.out.find("polytess.so"), std::string::npos) << run.out;
}

TEST(Help, DescribesTheOptions) {
  const ProgramRun run = tess({"--help"});
  ASSERT_EQ(run.status, 0) << describe(run);
  for (const char* option : {"--output", "--format", "--svg", "--stats", "--jobs", "--plugin",
                             "--strict", "--quiet", "--version", "Exit status"}) {
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
  }
}

TEST_F(Tool, StatsGoToStandardErrorWhenTrianglesTakeStandardOutput) {
  const ProgramRun to_file = tess({"--stats", "-o", path("t.json"), examples + "/stars.wkt"});
  const ProgramRun to_stdout = tess({"--stats", "-f", "csv", examples + "/stars.wkt"});
  ASSERT_EQ(to_file.status, 0) << describe(to_file);
  ASSERT_EQ(to_stdout.status, 0) << describe(to_stdout);
  // With -o standard output is free and takes the statistics; without it the triangles are there
  // and the statistics move to standard error.
  for (const std::string* stats : {&to_file.out, &to_stdout.err}) {
    EXPECT_NE(stats->find("geometry 2#2"), std::string::npos) << *stats;
    EXPECT_NE(stats->find("total (3 polygons)"), std::string::npos) << *stats;
    EXPECT_NE(stats->find("every polygon is covered"), std::string::npos) << *stats;
  }
  // rfind from position 0 can only match at the start, so nothing may come before the CSV header.
  EXPECT_EQ(to_stdout.out.rfind("source,polygon,", 0), 0u);
}

class Drawing : public Tool, public ::testing::WithParamInterface<std::string> {};

TEST_P(Drawing, IsWellFormedWithOneShapePerTriangle) {
  if (std::string(XMLLINT_PATH).empty()) GTEST_SKIP() << "xmllint is not installed (libxml2-utils)";
  // Markup, control characters and broken UTF-8 in names must not break the file.
  const std::string odd =
      file("odd &<\xC3.json", R"({"type":"Feature","properties":{"name":"<&> \u0001 \""},
      "geometry":{"type":"Polygon","coordinates":[[[0,0],[1,0],[0,1]]]}})");
  // The drawing and the JSON come from one run, so the shapes are counted against the very
  // triangles that were drawn.
  const ProgramRun run = tess({"--svg", path("d.svg"), "--layout", GetParam(), "-f", "json", odd,
                               examples + "/letters.geojson", examples + "/touching-holes.wkt"});
  ASSERT_EQ(run.status, 0) << describe(run);
  // xmllint parses the file and ends with a status other than 0 when it is not well-formed;
  // --noout keeps it from printing the document.
  const ProgramRun lint = run_program(XMLLINT_PATH, {"--noout", path("d.svg")});
  EXPECT_EQ(lint.status, 0) << lint.err;
  const std::string svg = read_text(path("d.svg"));
  std::size_t shapes = 0;
  // Only polygons whose class begins with "t" are counted, so shapes drawn with another class do
  // not disturb the comparison.
  for (std::size_t at = svg.find("<polygon class=\"t"); at != std::string::npos;
       at = svg.find("<polygon class=\"t", at + 1)) {
    ++shapes;
  }
  EXPECT_EQ(shapes, reference_of(run.out).triangles);
  EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Tool, Drawing, ::testing::Values("grid", "map"));

}  // namespace
}  // namespace polytess::cli::testing
