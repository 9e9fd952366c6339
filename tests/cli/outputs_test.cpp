// tess's outputs as a user meets them: a target is replaced only by a
// complete document of a run worth keeping, and nothing is left behind
// when a run is interrupted or its disk fills up.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/run.h"

namespace polytess::cli::testing {
namespace {

namespace fs = std::filesystem;

const std::string good_json = "{\"kept\": true}\n";

class Outputs : public ::testing::Test, protected TestFolder {
 protected:
  // Runs a shell command line in the test folder.
  ProgramRun shell(const std::string& command) {
    return run_program("/bin/sh", {"-c", "cd " + folder_ + " && " + command});
  }
};

// `count` small squares in WKT, enough to make documents of any size.
std::string squares(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const std::string x = std::to_string(i), x1 = std::to_string(i + 1);
    text += "POLYGON ((" + x + " 0, " + x1 + " 0, " + x1 + " 1, " + x + " 1, " + x + " 0))\n";
  }
  return text;
}

// tess waits on its standard input with both outputs open: an interrupt then
// ends it by that signal, the targets untouched and no temporary file left.
TEST_F(Outputs, AnInterruptLeavesTheTargetsAndRemovesTheTemporaryFiles) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    file("good.json", good_json);
    file("good.svg", "<svg/>");
    RunningProgram running =
        start_program(TESS_PATH, {"-o", path("good.json"), "--svg", path("good.svg"), "-"});
    const bool started = appears(folder_, ".good.svg.");
    kill(running.pid, signal);
    const int status = finish(running);
    ASSERT_TRUE(started) << "no temporary file for the drawing beside its target";
    EXPECT_EQ(status, 128 + signal);
    EXPECT_EQ(read_text(path("good.json")), good_json);
    EXPECT_EQ(read_text(path("good.svg")), "<svg/>");
    EXPECT_EQ(names(), (std::vector<std::string>{"good.json", "good.svg"})) << signal;
  }
}

// A file size limit stands in for a full disk: the document fails half way.
TEST_F(Outputs, AFullDiskLeavesTheTargetAsItWas) {
  file("many.wkt", squares(2000));
  for (const std::string option : {"-o", "--svg"}) {
    file("good.json", good_json);
    const ProgramRun run =
        shell("trap '' XFSZ; ulimit -f 64; exec " + std::string(TESS_PATH) + " " + option +
              " good.json many.wkt");
    EXPECT_EQ(run.status, 2) << describe(run);
    EXPECT_NE(run.err.find("good.json: cannot write: File too large"), std::string::npos)
        << describe(run);
    EXPECT_EQ(read_text(path("good.json")), good_json) << option;
    EXPECT_EQ(names(), (std::vector<std::string>{"good.json", "many.wkt"})) << option;
  }
}

TEST_F(Outputs, AFailedWriteToStandardOutputIsAnError) {
  file("one.wkt", squares(1));
  for (const std::string options : {"--stats", "-f csv", "--svg -"}) {
    const ProgramRun run =
        shell("exec " + std::string(TESS_PATH) + " " + options + " one.wkt > /dev/full");
    EXPECT_EQ(run.status, 2) << options << "\n" << describe(run);
    EXPECT_NE(run.err.find("standard output: cannot write: No space left on device"),
              std::string::npos)
        << describe(run);
  }
}

const std::string good_polygon = R"({"type":"Feature","properties":{"name":"good one"},"geometry":
    {"type":"Polygon","coordinates":[[[0,0],[4,0],[4,4],[0,4],[0,0]]]}})";

struct ConflictCase {
  std::string name;
  std::vector<std::string> args;  // "@name" stands for that file's path
  std::string message;            // "@name" as in args
};

// good.json and x.json are there, y.json is a link to x.json, new.json is not there.
const std::vector<ConflictCase> conflict_cases = {
    {"OutputIsTheInput", {"-o", "@good.json", "@good.json"}, "-o @good.json is the input @good.json"},
    {"DrawingIsTheInput", {"--svg", "@good.json", "@good.json"}, "--svg @good.json is the input"},
    {"OutputIsTheInputThroughALink",
     {"-o", "@y.json", "@x.json", "@good.json"},
     "-o @y.json is the input @x.json: refusing to overwrite an input"},
    {"TwoOutputsOneNewFile",
     {"-o", "@new.json", "--svg", "@./new.json", "@good.json"},
     "-o @new.json and --svg @./new.json are the same file"},
    {"TwoOutputsOneFileThroughALink",
     {"-o", "@x.json", "--svg", "@y.json", "@good.json"},
     "-o @x.json and --svg @y.json are the same file"},
    {"DrawingAndTrianglesOnStandardOutput",
     {"--svg", "-", "-f", "json", "@good.json"},
     "the triangles (standard output) and --svg - both go to standard output, which takes one "
     "document"},
    {"BothNamedStandardOutput",
     {"-o", "-", "--svg", "-", "@good.json"},
     "-o - and --svg - both go to standard output"},
};

void PrintTo(const ConflictCase& c, std::ostream* out) { *out << c.name; }

class Conflicts : public Outputs, public ::testing::WithParamInterface<ConflictCase> {
 protected:
  std::string expand(const std::string& text) const {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '@') {
        out += text[i];
        continue;
      }
      std::size_t end = text.find_first_of(" :", i);
      if (end == std::string::npos) end = text.size();
      out += path(text.substr(i + 1, end - i - 1));
      i = end - 1;
    }
    return out;
  }
};

// Refused before anything is read or made: every file stays as it was.
TEST_P(Conflicts, AreRefusedBeforeAnythingIsWritten) {
  const ConflictCase& c = GetParam();
  file("good.json", good_polygon);
  file("x.json", good_polygon);
  fs::create_symlink("x.json", path("y.json"));
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(expand(a));
  const ProgramRun run = run_program(TESS_PATH, args);
  EXPECT_EQ(run.status, 2) << describe(run);
  EXPECT_NE(run.err.find(expand(c.message)), std::string::npos)
      << expand(c.message) << "\n" << describe(run);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(read_text(path("good.json")), good_polygon);
  EXPECT_EQ(read_text(path("x.json")), good_polygon);
  EXPECT_EQ(names(), (std::vector<std::string>{"good.json", "x.json", "y.json"}));
}

INSTANTIATE_TEST_SUITE_P(Outputs, Conflicts, ::testing::ValuesIn(conflict_cases),
                         [](const auto& info) { return info.param.name; });

// Two outputs on one device that takes anything are fine.
TEST_F(Outputs, TwoOutputsMayShareADevice) {
  file("good.json", good_polygon);
  const ProgramRun run =
      run_program(TESS_PATH, {"-o", "/dev/null", "--svg", "/dev/null", path("good.json")});
  EXPECT_EQ(run.status, 0) << describe(run);
}

struct UnkeptCase {
  std::string name;
  std::vector<std::string> args;  // after the outputs; "@name" stands for that file's path
  std::string message;
};

const std::vector<UnkeptCase> unkept_cases = {
    {"OnlyInputMissing", {"@missing.json"}, "no polygon could be read; nothing written"},
    {"OnlyInputMalformed", {"@bad.json"}, "no polygon could be read; nothing written"},
    {"StrictWithABadInput",
     {"--strict", "@good.json", "@bad.json"},
     "--strict: stopped at the first error; nothing written"},
};

void PrintTo(const UnkeptCase& c, std::ostream* out) { *out << c.name; }

class Unkept : public Outputs, public ::testing::WithParamInterface<UnkeptCase> {};

// A run whose output is not worth keeping (exit 2) replaces no target and
// writes nothing to standard output.
TEST_P(Unkept, RunsLeaveTheTargetsAndStandardOutputAlone) {
  const UnkeptCase& c = GetParam();
  file("good.json", good_polygon);
  file("bad.json", "{\"type\": \"Polygon\", \"coordinates\": [[[0,0],[1,0],");
  std::vector<std::string> inputs;
  for (const std::string& a : c.args) inputs.push_back(a.starts_with("@") ? path(a.substr(1)) : a);
  for (const bool to_files : {true, false}) {
    file("out.json", good_json);
    file("out.svg", "<svg/>");
    std::vector<std::string> args;
    if (to_files) args = {"-o", path("out.json"), "--svg", path("out.svg")};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const ProgramRun run = run_program(TESS_PATH, args);
    EXPECT_EQ(run.status, 2) << describe(run);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << describe(run);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(read_text(path("out.json")), good_json);
    EXPECT_EQ(read_text(path("out.svg")), "<svg/>");
    EXPECT_EQ(names(), (std::vector<std::string>{"bad.json", "good.json", "out.json", "out.svg"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, Unkept, ::testing::ValuesIn(unkept_cases),
                         [](const auto& info) { return info.param.name; });

// After a syntax error a WKT file and a GeoJSON file alike keep the
// geometries before the fault and lose the rest; the other files' polygons
// are still written and the run ends with 2.
TEST_F(Outputs, ASyntaxErrorLeavesWhatFollowsItOut) {
  file("good.json", good_polygon);
  struct Case {
    std::string name, text;
    std::size_t polygons_kept;
  };
  const std::vector<Case> broken = {
      {"bad.wkt",
       "POLYGON ((0 0, 1 0, 1 1))\nPOLYGON ((0 0, 1 0, 1 1)\nPOLYGON ((0 0, 2 0, 2 2))\n", 1},
      {"bad.geojson",
       R"({"type":"FeatureCollection","features":[)" + good_polygon + "," +
           good_polygon.substr(0, 60),
       1},
  };
  for (const auto& [name, text, kept] : broken) {
    file(name, text);
    const ProgramRun run = run_program(TESS_PATH, {"-f", "json", path(name), path("good.json")});
    EXPECT_EQ(run.status, 2) << describe(run);
    EXPECT_NE(run.out.find("good one"), std::string::npos) << describe(run);
    std::size_t found = 0;
    for (std::size_t at = run.out.find(path(name)); at != std::string::npos;
         at = run.out.find(path(name), at + 1))
      ++found;
    EXPECT_EQ(found, kept) << name << "\n" << describe(run);
    EXPECT_TRUE(run.err.find("malformed JSON") != std::string::npos ||
                run.err.find("expected ')'") != std::string::npos)
        << describe(run);
  }
}

}  // namespace
}  // namespace polytess::cli::testing
