// Runs a program as a user would, with standard input from a string, and
// keeps its exit status and both outputs.
#pragma once

#include <string>
#include <vector>

namespace polytess::cli::testing {

struct ProgramRun {
  int status = -1;  // the exit status, or 128 + signal when killed
  std::string out;
  std::string err;
};

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::string& input = "");

// A run's status and outputs, for the message of a failed expectation.
std::string describe(const ProgramRun& run);

// A program left running with its standard input a pipe that stays open
// until it ends, for tests that interrupt it; its outputs are dropped.
struct RunningProgram {
  int pid = -1;
  int input = -1;  // the write end of its standard input
};

RunningProgram start_program(const std::string& program, const std::vector<std::string>& args);
// Waits for the program to end (killing it after ten seconds), then closes
// its input; its exit status, or 128 + signal when killed.
int finish(RunningProgram& running);

// A fresh, empty folder for one test's files.
std::string temporary_folder();

// A fixture's own folder: made for each test, removed with all it holds after it.
class TestFolder {
 public:
  TestFolder();
  ~TestFolder();
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  std::string path(const std::string& name) const { return folder_ + "/" + name; }
  // Writes `text` to the file `name` in the folder; its path.
  std::string file(const std::string& name, const std::string& text) const;
  // The names in the folder, sorted.
  std::vector<std::string> names() const;

 protected:
  std::string folder_;
};

// Waits up to ten seconds for an entry whose name starts with `prefix` to
// show in `folder`; false when none did.
bool appears(const std::string& folder, const std::string& prefix);

std::string read_text(const std::string& path);
void write_text(const std::string& path, const std::string& text);

}  // namespace polytess::cli::testing
