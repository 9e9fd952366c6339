// The checks on a run's output paths that come before anything is read: no
// output may replace an input, two outputs may not be one file, and
// standard output takes one document at most.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace polytess::cli {

struct PlannedOutput {
  std::string what;  // how the user named it, for messages: "-o out.json", "--svg -"
  std::string path;  // "-" for standard output
};

// Why the outputs cannot be written as planned, naming both parties, or
// nothing when they can. Files are compared by identity (device and inode,
// links followed), a file not yet there by its folder's identity and its
// name, so that two spellings of one path are found out.
std::optional<std::string> output_conflict(const std::vector<std::string>& inputs,
                                           const std::vector<PlannedOutput>& outputs);

}  // namespace polytess::cli
