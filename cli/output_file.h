// Outputs written whole or not at all. A file is written under a temporary
// name in its own folder and takes the target's name only once it is
// complete, so that an interrupt, a full disk or a failed run never leaves a
// cut-off document where a good one was.
#pragma once

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

namespace polytess::cli {

// Why an output could not be made, written or put in place; names the target.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One output document. For a file, the temporary file is made exclusively
// under a unique name beside the target (a symbolic link is followed to the
// file it names); commit() flushes it, syncs it to disk and renames it over
// the target. Until then the target is untouched, and the temporary file is
// removed when the object goes without a commit, or when an interrupt ends
// the process (see remove_outputs_on_interrupt). "-" is standard output, and
// a target that exists and is not a regular file (a device, a pipe) is
// written in place: neither can be replaced, but what is still in the
// stream's buffer (64 KiB) when the object goes without a commit is dropped,
// so a document abandoned that early leaves no trace there either.
class OutputFile {
 public:
  // How the document is written: through stream(), or by a writer that
  // creates the file itself at path(), which then does not exist yet.
  enum class Writer { stream, by_path };

  // Throws OutputError when the target cannot be written (no such folder,
  // no permission, a folder in the way).
  explicit OutputFile(const std::string& target, Writer writer = Writer::stream);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Where the document goes before commit(): the temporary file, or the
  // target itself when it is written in place ("-" for standard output).
  const std::string& path() const;
  const std::string& target() const;
  bool is_standard_output() const;

  // The stream on path(); only with Writer::stream.
  std::ostream& stream();

  // Puts the complete document in place; throws OutputError (naming the
  // target and the cause) when it cannot be written, leaving the target as
  // it was whenever it is a file.
  void commit();

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// From now on SIGINT, SIGTERM and SIGHUP remove every temporary file of an
// OutputFile not yet committed and then end the process by that signal, as
// they would have. Call it once, at the start of main, before any thread
// starts: it blocks those signals in every thread and waits for them on a
// thread of its own.
void remove_outputs_on_interrupt();

}  // namespace polytess::cli
