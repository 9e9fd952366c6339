// tess when memory runs out: a clear message and exit status 2, never an
// abort, whichever allocation fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/cli/run.h"

namespace polytess::cli::testing {
namespace {

namespace fs = std::filesystem;

// One ring of `count` points as a GeoJSON polygon: a large document to parse.
std::string long_ring(int count) {
  std::string text = R"({"type":"Polygon","coordinates":[[)";
  text.reserve(static_cast<std::size_t>(count) * 24);
  for (int i = 0; i < count; ++i) {
    text += (i ? ",[" : "[") + std::to_string(i) + ".5," + std::to_string(i * 7919LL % 1000) + "]";
  }
  return text + "]]}";
}

// The cap on the heap leaves room to start (libraries, threads) but not for
// the parsed document: its unwinding once ended the process from inside the
// JSON library's destructor.
TEST(Memory, RunningOutEndsWithAMessageAndTwo) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's own mappings do not fit under a memory cap";
#endif
  const std::string folder = temporary_folder();
  const std::string polygon = long_ring(1500000);
  // A lone polygon is built whole; a feature of a collection is built alone
  // and read as soon as it ends.
  write_text(folder + "/polygon.json", polygon);
  write_text(folder + "/collection.json",
             R"({"type":"FeatureCollection","features":[{"type":"Feature","geometry":)" + polygon +
                 "}]}");
  for (const std::string input : {"polygon.json", "collection.json"}) {
    for (const std::string options : {"--stats", "-f geojson", "-o out.json --svg out.svg"}) {
      const ProgramRun run = run_program(
          "/bin/sh", {"-c", "cd " + folder + " && ulimit -d 100000 && exec " +
                                std::string(TESS_PATH) + " -j 1 " + options + " " + input});
      EXPECT_EQ(run.status, 2) << input << " " << options << "\n" << run.err;
      EXPECT_NE(run.err.find("tess: error: out of memory"), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("terminate"), std::string::npos) << run.err;
    }
  }
  EXPECT_FALSE(fs::exists(folder + "/out.json"));
  EXPECT_FALSE(fs::exists(folder + "/out.svg"));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace polytess::cli::testing
