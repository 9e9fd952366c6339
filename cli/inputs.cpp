#include "cli/inputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>

namespace polytess::cli {

void print_error(const std::string& message) { print_message("tess: error: " + message); }
void print_warning(const std::string& message) { print_message("tess: warning: " + message); }

void DiagnosticPrinter::print(const Diagnostic& d) {
  const bool is_error = d.level == Diagnostic::Level::error;
  if (is_error) ++errors_;
  if (!is_error && quiet_) return;
  if (shown_ == most) {
    ++(is_error ? errors_left_ : warnings_left_);
    return;
  }
  ++shown_;
  if (is_error)
    print_error(d.message);
  else
    print_warning(d.message);
}

void DiagnosticPrinter::finish() {
  if (errors_left_ + warnings_left_ == 0) return;
  print_error(source_ + ": " + std::to_string(errors_left_) + " more errors and " +
              std::to_string(warnings_left_) + " more warnings not shown");
  errors_left_ = warnings_left_ = 0;
}

std::uint64_t input_size(const std::vector<std::string>& files) {
  std::uint64_t total = 0;
  for (const std::string& name : files) {
    struct stat info {};
    if (name != "-" && stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode))
      total += static_cast<std::uint64_t>(info.st_size);
  }
  return total;
}

namespace {

// The whole file, or nothing after printing why it cannot be read.
std::optional<std::string> read_file(const std::string& name) {
  if (name == "-") {
    std::ostringstream text;
    text << std::cin.rdbuf();
    if (std::cin.bad()) {
      print_error("-: cannot read standard input");
      return std::nullopt;
    }
    return text.str();
  }
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    print_error(name + ": cannot open: " + std::strerror(errno));
    return std::nullopt;
  }
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      print_error(name + ": cannot read: " + std::strerror(errno));
      close(fd);
      return std::nullopt;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

// One file through the built-in readers; false when it had errors.
bool read_builtin(const std::string& name, const InputOptions& options, const PolygonTaker& take,
                  InputProgress& progress) {
  const std::optional<std::string> text = read_file(name);
  if (!text) return false;
  progress.bytes += text->size();
  ReadResult result = read_polygons(*text, name);
  DiagnosticPrinter printer(name, options.quiet);
  for (const Diagnostic& d : result.diagnostics) printer.print(d);
  printer.finish();
  if (printer.had_errors() && options.strict) return false;
  for (Polygon& p : result.polygons) {
    ++progress.polygons;
    if (!take(std::move(p))) break;
  }
  return !printer.had_errors();
}

}  // namespace

bool read_inputs(const std::vector<std::string>& files, const InputOptions& options,
                 const PolygonTaker& take, InputProgress& progress) {
  bool good = true;
  bool stopped = false;
  const PolygonTaker taker = [&](Polygon p) { return !(stopped = !take(std::move(p))); };
  for (const std::string& name : files) {
    if (stopped) break;
    if (!read_builtin(name, options, taker, progress)) {
      good = false;
      if (options.strict) return false;
    }
  }
  return good;
}

}  // namespace polytess::cli
