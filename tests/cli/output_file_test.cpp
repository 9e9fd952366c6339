// Outputs written whole or not at all: the target keeps its old content
// until the commit, and nothing of a run that does not commit stays behind.
#include "cli/output_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/run.h"

namespace polytess::cli {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::temporary_folder;
using testing::write_text;

// Drives OutputFile on real files in a test folder and looks at what is left there. A test opens
// an output on a target, writes through its stream or to its path, then commits or lets it go out
// of scope, and compares the target's content and the folder's listing. Inner blocks matter: they
// end the output's life before the listing is read, so whatever its destructor should remove must
// be gone by then. Tests that change the umask, the file size limit or a signal's handling put it
// back, since these belong to the whole process.
class Output : public ::testing::Test, protected testing::TestFolder {};

// The mask keeps the permission, set-id and sticky bits and drops the file type, which st_mode
// also holds.
mode_t permissions(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST_F(Output, CommitReplacesTheTargetAndKeepsItsPermissions) {
  write_text(path("out.json"), "old");
  // Unlike the 0644 a new file gets under the common umask 022, so a mode that was not carried
  // over would show.
  chmod(path("out.json").c_str(), 0640);
  {
    OutputFile out(path("out.json"));
    EXPECT_NE(out.path(), path("out.json"));
    // Beside the target means on the same file system, where a rename can replace a file in one
    // step.
    EXPECT_EQ(fs::path(out.path()).parent_path(), fs::path(folder_));
    out.stream() << "new";
    EXPECT_EQ(read_text(path("out.json")), "old");
    out.commit();
    // Read while `out` still lives: the commit itself replaces the target, not the destructor.
    EXPECT_EQ(read_text(path("out.json")), "new");
  }
  EXPECT_EQ(permissions(path("out.json")), 0640u);
  EXPECT_EQ(names(), std::vector<std::string>{"out.json"});
}

TEST_F(Output, WithoutCommitTheTargetStaysAsItWasAndNothingIsLeft) {
  write_text(path("out.json"), "old");
  {
    OutputFile out(path("out.json"));
    out.stream() << std::string(200000, 'x');
    // The target and the unfinished output beside it.
    EXPECT_EQ(names().size(), 2u);
  }
  EXPECT_EQ(read_text(path("out.json")), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"out.json"});
  { OutputFile never(path("new.json")); }
  EXPECT_EQ(names(), std::vector<std::string>{"out.json"});
}

TEST_F(Output, ANewFileGetsTheUsualModeLessTheUmask) {
  // 0666 less 027 leaves 0640.
  const mode_t before = umask(027);
  {
    OutputFile out(path("new.svg"));
    out.stream() << "<svg/>";
    out.commit();
  }
  umask(before);
  EXPECT_EQ(permissions(path("new.svg")), 0640u);
}

TEST_F(Output, ALinkIsFollowedAndStays) {
  write_text(path("real.csv"), "old");
  // The link's text is relative, so it has to be resolved from the folder the link is in.
  fs::create_symlink("real.csv", path("link.csv"));
  OutputFile out(path("link.csv"));
  out.stream() << "new";
  out.commit();
  EXPECT_TRUE(fs::is_symlink(path("link.csv")));
  EXPECT_EQ(read_text(path("real.csv")), "new");
  EXPECT_EQ(names(), (std::vector<std::string>{"link.csv", "real.csv"}));
}

TEST_F(Output, TargetsThatCannotBeWrittenAreRefusedAtOnce) {
  fs::create_directory(path("folder"));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {path("missing/out.json"), "missing/out.json: cannot write: No such file or directory"},
      {path("folder"), "folder: cannot write: is a folder"},
  };
  for (const auto& [target, message] : cases) {
    try {
      OutputFile out(target);
      // Reached only if the constructor did not throw; the refusal must come before anything is
      // written.
      ADD_FAILURE() << target << " was accepted";
    } catch (const OutputError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

TEST_F(Output, ADeviceIsWrittenInPlaceAndItsErrorsReported) {
  OutputFile null("/dev/null");
  EXPECT_EQ(null.path(), "/dev/null");
  null.stream() << "gone";
  EXPECT_NO_THROW(null.commit());
  // On Linux each write to this device fails with "no space left". So short a text can wait in the
  // stream's buffer, so the error is looked for at the commit.
  OutputFile full("/dev/full");
  full.stream() << "too much";
  try {
    full.commit();
    ADD_FAILURE() << "a write to /dev/full succeeded";
  } catch (const OutputError& e) {
    EXPECT_STREQ(e.what(), "/dev/full: cannot write: No space left on device");
  }
}

// A file size limit stands in for a full disk: the write fails half way.
TEST_F(Output, AWriteThatFailsHalfWayLeavesTheTarget) {
  write_text(path("out.json"), "old");
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  // Writing past the limit raises SIGXFSZ, which by default ends the process; ignored, it lets the
  // write fail with an error instead.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  // Only the soft limit drops. The hard one stays, so the old value can be set again without
  // privileges.
  small.rlim_cur = 100000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  {
    OutputFile out(path("out.json"));
    out.stream() << std::string(300000, 'x');
    EXPECT_THROW(out.commit(), OutputError);
  }
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(read_text(path("out.json")), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"out.json"});
}

TEST_F(Output, AWriterByPathGetsAFreshNameOfItsOwnBesideTheTarget) {
  write_text(path("map.gpkg"), "old");
  {
    OutputFile out(path("map.gpkg"), OutputFile::Writer::by_path);
    // The writer is to create the file itself, so only the name is given.
    EXPECT_FALSE(fs::exists(out.path()));
    EXPECT_EQ(fs::path(out.path()).filename(), "map.gpkg");
    // The file keeps the target's name inside a folder of its own, one level below the target's.
    EXPECT_EQ(fs::path(out.path()).parent_path().parent_path(), fs::path(folder_));
    write_text(out.path(), "new");
    // A side file such as a database writer leaves next to its output; it must vanish with the
    // folder.
    write_text(out.path() + "-journal", "scratch");
    EXPECT_EQ(read_text(path("map.gpkg")), "old");
    out.commit();
  }
  EXPECT_EQ(read_text(path("map.gpkg")), "new");
  EXPECT_EQ(names(), std::vector<std::string>{"map.gpkg"});
  {
    OutputFile out(path("map.gpkg"), OutputFile::Writer::by_path);
    write_text(out.path(), "unfinished");
  }
  EXPECT_EQ(read_text(path("map.gpkg")), "new");
  EXPECT_EQ(names(), std::vector<std::string>{"map.gpkg"});
}

}  // namespace
}  // namespace polytess::cli
