#include "cli/progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace polytess::cli {

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

Progress::Progress(std::size_t total, bool enabled)
    : total_(total), enabled_(enabled), start_(std::chrono::steady_clock::now()) {}

Progress::~Progress() {
  // Clear the bar so that later messages start on a clean line.
  if (shown_) std::fprintf(stderr, "\r\033[K");
}

void Progress::update(std::size_t done) {
  if (!enabled_ || total_ == 0) return;
  if (!shown_ && total_ <= many_polygons && std::chrono::steady_clock::now() - start_ < slow)
    return;
  shown_ = true;
  constexpr std::size_t width = 40;
  const std::size_t filled = width * done / total_;
  std::fprintf(stderr, "\r[%s%s] %zu/%zu polygons", std::string(filled, '#').c_str(),
               std::string(width - filled, '.').c_str(), done, total_);
  std::fflush(stderr);
}

}  // namespace polytess::cli
