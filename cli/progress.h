// A progress line on standard error, shown only when it is a terminal and the
// run is long: past `many_polygons` polygons read, or running past `slow`.
// It counts the features and polygons read, the polygons written and the
// bytes of input read, and estimates the time left from the bytes. Messages printed through
// print_message() clear it first, so that they start on a clean line.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace polytess::cli {

// What the reader has got through so far; updated by the reader's thread.
struct InputProgress {
  std::uint64_t total_bytes = 0;  // of every input whose size is known
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<std::uint64_t> features{0};
  std::atomic<std::uint64_t> polygons{0};
};

class Progress {
 public:
  static constexpr std::uint64_t many_polygons = 1000;
  static constexpr std::chrono::seconds slow{1};

  // `enabled` false keeps it silent whatever happens.
  Progress(const InputProgress& input, bool enabled);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Redraws the line with `written` polygons done, at most ten times a second
  // unless `last`.
  void update(std::uint64_t written, bool last = false);

 private:
  const InputProgress& input_;
  bool enabled_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point drawn_;
};

// Prints one line to standard error, clearing the progress line first.
void print_message(const std::string& line);

// Whether standard error is a terminal a bar can be drawn on.
bool stderr_is_terminal();

}  // namespace polytess::cli
