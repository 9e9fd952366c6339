// A progress bar on standard error, shown only when it is a terminal and the
// work is long: more than `many_polygons` polygons, or running past `slow`.
#pragma once

#include <chrono>
#include <cstddef>

namespace polytess::cli {

class Progress {
 public:
  static constexpr std::size_t many_polygons = 1000;
  static constexpr std::chrono::seconds slow{1};

  // `enabled` false keeps it silent whatever happens.
  Progress(std::size_t total, bool enabled);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void update(std::size_t done);

 private:
  std::size_t total_;
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
};

// Whether standard error is a terminal a bar can be drawn on.
bool stderr_is_terminal();

}  // namespace polytess::cli
