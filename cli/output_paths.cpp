#include "cli/output_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace polytess::cli {
namespace {

// What a path names: an existing file by device and inode, a file still to
// be made by its folder's device and inode and its own name.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;  // for a file not there yet
  bool regular = false;
  bool standard_output = false;

  bool same(const Identity& other) const {
    return device == other.device && inode == other.inode && name == other.name;
  }
};

Identity identity_of(const struct stat& info, std::string name = "") {
  return Identity{info.st_dev, info.st_ino, std::move(name), S_ISREG(info.st_mode), false};
}

std::optional<Identity> descriptor_identity(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return std::nullopt;
  return identity_of(info);
}

// The identity of an input, "-" being standard input; nothing when it cannot be had.
std::optional<Identity> input_identity(const std::string& path) {
  if (path == "-") return descriptor_identity(STDIN_FILENO);
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return identity_of(info);
}

// The identity of an output; one that cannot be had is left to the opening
// of the output to report.
std::optional<Identity> output_identity(const std::string& path) {
  std::optional<Identity> id;
  struct stat info {};
  if (path == "-") {
    id = descriptor_identity(STDOUT_FILENO);
  } else if (stat(path.c_str(), &info) == 0) {
    id = identity_of(info);
  } else {
    const std::filesystem::path p(path);
    const std::string folder = p.has_parent_path() ? p.parent_path().string() : ".";
    if (stat(folder.c_str(), &info) != 0) return std::nullopt;
    id = identity_of(info, p.filename().string());
    id->regular = true;
  }
  if (!id) return id;
  if (const auto out = descriptor_identity(STDOUT_FILENO); out && out->same(*id))
    id->standard_output = true;
  return id;
}

// Two outputs clash when they are one file, or both standard output; a
// device or pipe named twice (/dev/null) takes both.
bool outputs_clash(const Identity& a, const Identity& b) {
  return a.same(b) && (a.regular || a.standard_output);
}

}  // namespace

std::optional<std::string> output_conflict(const std::vector<std::string>& inputs,
                                           const std::vector<PlannedOutput>& outputs) {
  std::vector<std::optional<Identity>> ids;
  for (const PlannedOutput& output : outputs) ids.push_back(output_identity(output.path));
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    if (!ids[k]) continue;
    for (const std::string& input : inputs) {
      const std::optional<Identity> in = input_identity(input);
      if (in && in->regular && in->same(*ids[k])) {
        return outputs[k].what + " is the input " + input + ": refusing to overwrite an input";
      }
    }
    for (std::size_t j = 0; j < k; ++j) {
      if (!ids[j] || !outputs_clash(*ids[j], *ids[k])) continue;
      if (ids[k]->standard_output) {
        return outputs[j].what + " and " + outputs[k].what +
               " both go to standard output, which takes one document: send one to a file";
      }
      return outputs[j].what + " and " + outputs[k].what +
             " are the same file: give each output its own";
    }
  }
  return std::nullopt;
}

}  // namespace polytess::cli
