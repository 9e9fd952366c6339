// tess's outputs as a user meets them: a target is replaced only by a
// complete document of a run worth keeping, and nothing is left behind
// when a run is interrupted or its disk fills up.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/run.h"

namespace polytess::cli::testing {
namespace {

namespace fs = std::filesystem;

const std::string good_json = "{\"kept\": true}\n";

class Outputs : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = temporary_folder(); }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(const std::string& name) const { return folder_ + "/" + name; }
  std::string file(const std::string& name, const std::string& text) {
    write_text(path(name), text);
    return path(name);
  }

  // The names in the test folder, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder_))
      out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // Runs a shell command line in the test folder.
  ProgramRun shell(const std::string& command) {
    return run_program("/bin/sh", {"-c", "cd " + folder_ + " && " + command});
  }

  std::string folder_;
};

std::string describe(const ProgramRun& run) {
  return "status " + std::to_string(run.status) + "\nstderr:\n" + run.err + "\nstdout:\n" +
         run.out.substr(0, 2000);
}

// `count` small squares in WKT, enough to make documents of any size.
std::string squares(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const std::string x = std::to_string(i), x1 = std::to_string(i + 1);
    text += "POLYGON ((" + x + " 0, " + x1 + " 0, " + x1 + " 1, " + x + " 1, " + x + " 0))\n";
  }
  return text;
}

// Waits until a file whose name starts with `prefix` shows in `folder`.
bool appears(const std::string& folder, const std::string& prefix) {
  for (int i = 0; i < 1000; ++i) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().filename().string().starts_with(prefix)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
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

}  // namespace
}  // namespace polytess::cli::testing
