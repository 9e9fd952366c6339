/*
 * Draws a progress bar on standard error and keeps whole-line messages from mixing with it.
 * update() turns the reader's atomic counters into a line when a redraw is due; print_message()
 * and the destructor erase it. Each of these writes holds the console mutex, and line_shown
 * records whether there is a bar to erase.
 */
#include "cli/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace polytess::cli {
namespace {

// Standard error is shared by the reader's messages and the writer's progress line.
std::mutex console;
bool line_shown = false;

std::string megabytes(std::uint64_t bytes) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return buffer;
}

std::string duration(double seconds) {
  // Rounding comes before the split into fields so that it carries: 59.6 gives 1:00, and 3725
  // gives 1:02:05.
  const auto s = static_cast<long long>(seconds + 0.5);
  char buffer[32];
  if (s >= 3600)
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld", s / 60, s % 60);
  return buffer;
}

}  // namespace

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

void print_message(const std::string& line) {
  std::lock_guard lock(console);
  if (line_shown) std::fputs("\r\033[K", stderr);
  line_shown = false;
  std::fputs((line + "\n").c_str(), stderr);
  std::fflush(stderr);
}

Progress::Progress(const InputProgress& input, bool enabled)
    : input_(input), enabled_(enabled), start_(std::chrono::steady_clock::now()) {}

Progress::~Progress() {
  std::lock_guard lock(console);
  // Clear the line so that later messages start on a clean one.
  if (line_shown) std::fputs("\r\033[K", stderr);
  line_shown = false;
}

void Progress::update(std::uint64_t written, bool last) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  const std::uint64_t read = input_.polygons.load();
  // `last` does not override this test: a run that ends within a second after 500 polygons draws
  // nothing.
  if (read <= many_polygons && now - start_ < slow && !line_shown) return;
  if (!last && now - drawn_ < std::chrono::milliseconds(100)) return;
  drawn_ = now;
  const std::uint64_t bytes = input_.bytes.load();
  const std::uint64_t total = input_.total_bytes;
  constexpr std::uint64_t width = 30;
  // The cap keeps width - filled from wrapping when bytes exceeds total; 50 of 200 bytes fill 30 *
  // 50 / 200 = 7 cells.
  const std::uint64_t filled = total == 0 ? 0 : width * std::min(bytes, total) / total;
  std::string line = "\r[" + std::string(filled, '#') + std::string(width - filled, '.') + "] " +
                     megabytes(bytes) + " of " + megabytes(total) + ", " +
                     std::to_string(input_.features.load()) + " features, " + std::to_string(read) +
                     " polygons read, " + std::to_string(written) + " written";
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  // Assumes the average rate so far holds: 10 s for 25 of 100 bytes gives 10 * 75 / 25, shown as
  // 0:30 left.
  if (bytes > 0 && bytes < total)
    line += ", " + duration(elapsed * static_cast<double>(total - bytes) / static_cast<double>(bytes)) +
            " left";
  std::lock_guard lock(console);
  std::fputs((line + "\033[K").c_str(), stderr);
  std::fflush(stderr);
  line_shown = true;
}

}  // namespace polytess::cli
