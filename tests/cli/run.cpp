/*
 * Starts programs for the tests with posix_spawn and handles the files they work on. A one-shot
 * run passes through a temporary folder: the input is written to a file, the child's standard
 * streams are opened on files there, and after the wait both outputs are read back and the folder
 * is removed. A program meant to be interrupted gets a pipe as its input instead, and its handle
 * must later go to finish, which reaps it and closes the pipe. Both ways reduce the wait status to
 * one number.
 */
#include "tests/cli/run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace polytess::cli::testing {

// mkdtemp replaces the six X in place and creates the folder, so the pattern must be a writable
// string and holds the final name afterwards. Removing the folder is up to the caller.
std::string temporary_folder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tess-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

TestFolder::TestFolder() : folder_(temporary_folder()) {}

TestFolder::~TestFolder() { std::filesystem::remove_all(folder_); }

std::string TestFolder::file(const std::string& name, const std::string& text) const {
  write_text(path(name), text);
  return path(name);
}

std::vector<std::string> TestFolder::names() const {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder_))
    out.push_back(entry.path().filename().string());
  // Directory iteration has no specified order; sorting lets a test compare the names with a fixed
  // list.
  std::sort(out.begin(), out.end());
  return out;
}

std::string describe(const ProgramRun& run) {
  return "status " + std::to_string(run.status) + "\nstderr:\n" + run.err + "\nstdout:\n" +
         run.out.substr(0, 3000);
}

bool appears(const std::string& folder, const std::string& prefix) {
  for (int i = 0; i < 1000; ++i) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().filename().string().starts_with(prefix)) return true;
    }
    usleep(10000);
  }
  return false;
}

std::string read_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  if (!file) throw std::runtime_error("cannot write " + path);
}

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::string& input) {
  // With files instead of pipes the child can write any amount of output without the parent having
  // to drain it while it waits.
  const std::string folder = temporary_folder();
  const std::string in = folder + "/in", out = folder + "/out", err = folder + "/err";
  write_text(in, input);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + program);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  ProgramRun run;
  // A child killed by SIGKILL, signal 9, gives 137, as a shell would report it.
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  run.out = read_text(out);
  run.err = read_text(err);
  for (const std::string& f : {in, out, err}) unlink(f.c_str());
  rmdir(folder.c_str());
  return run;
}

RunningProgram start_program(const std::string& program, const std::vector<std::string>& args) {
  int pipe_ends[2];
  // Close-on-exec keeps the write end out of the child, which would otherwise hold its own input
  // open and never see it end. The copy that dup2 puts on descriptor 0 does not inherit the flag.
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The signals a test sends act as they would in a terminal, even where the
  // tests themselves run with them ignored (a background job) or blocked.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  // The same set now serves as the signal mask: emptied, it leaves nothing blocked in the child.
  // The flags below are needed for either setting to take effect.
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(pipe_ends[0]);
  if (spawned != 0) {
    close(pipe_ends[1]);
    throw std::runtime_error("cannot start " + program);
  }
  return {pid, pipe_ends[1]};
}

int finish(RunningProgram& running) {
  int wstatus = 0;
  // Ten seconds, then it is killed, so that a program that does not end
  // fails its test instead of hanging it.
  for (int tries = 0; waitpid(running.pid, &wstatus, WNOHANG) == 0; ++tries) {
    // 1000 waits of 10 ms make the ten seconds. The second waitpid blocks until the killed child
    // is reaped and fills wstatus, so a timeout returns 137.
    if (tries == 1000) {
      kill(running.pid, SIGKILL);
      waitpid(running.pid, &wstatus, 0);
      break;
    }
    usleep(10000);
  }
  // Closed only once the program has ended, so that the end of its input cannot be what made it
  // stop.
  close(running.input);
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

}  // namespace polytess::cli::testing
