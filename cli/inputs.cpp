#include "cli/inputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

#include "cli/gdal_input.h"
#include "cli/gdal_messages.h"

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

bool gdal_options_given(const InputOptions& options) {
  return !options.layers.empty() || !options.where.empty() || !options.id_field.empty();
}

// The word a WKT text starts with, when it names a geometry type.
bool starts_with_wkt_tag(std::string_view text) {
  static const std::set<std::string, std::less<>> tags{
      "POLYGON",         "MULTIPOLYGON",       "POINT",           "MULTIPOINT",
      "LINESTRING",      "MULTILINESTRING",    "GEOMETRYCOLLECTION", "TRIANGLE",
      "TIN",             "POLYHEDRALSURFACE",  "CIRCULARSTRING",  "COMPOUNDCURVE",
      "CURVEPOLYGON",    "MULTICURVE",         "MULTISURFACE"};
  std::string word;
  for (const char c : text) {
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') return false;
      break;
    }
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return tags.contains(word);
}

enum class Reader { ours, gdal };

// Which reader takes a file: ours for what starts like GeoJSON, a ring array
// or WKT, GDAL for everything else (binary formats, XML, folders, /vsi paths).
Reader reader_for(const std::string& name, const InputOptions& options) {
  if (name == "-") return Reader::ours;
  if (name.starts_with("/vsi")) return Reader::gdal;
  struct stat info {};
  if (stat(name.c_str(), &info) != 0) return Reader::ours;  // which says why it cannot be read
  if (S_ISDIR(info.st_mode)) return Reader::gdal;
  char head[512];
  std::size_t length = 0;
  if (const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
    const ssize_t n = read(fd, head, sizeof head);
    length = n > 0 ? static_cast<std::size_t>(n) : 0;
    close(fd);
  }
  std::string_view text(head, length);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  if (text.starts_with('{')) return gdal_options_given(options) ? Reader::gdal : Reader::ours;
  if (text.starts_with('[') || starts_with_wkt_tag(text)) return Reader::ours;
  return Reader::gdal;
}

// One file through GDAL; false when it had errors. A regular file GDAL
// cannot open goes to our readers, which say what they make of it.
bool read_through_gdal(const std::string& name, const InputOptions& options,
                       const PolygonTaker& take, InputProgress& progress) {
  const GdalInputOptions gdal{options.layers, options.where, options.id_field, options.strict,
                              options.quiet};
  const GdalRead read = read_gdal(name, gdal, take, progress);
  if (read != GdalRead::not_opened) return read == GdalRead::good;
  struct stat info {};
  if (stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) && !gdal_options_given(options))
    return read_builtin(name, options, take, progress);
  const std::string why = last_gdal_message();
  print_error(name + ": cannot open: " + (why.empty() ? "not a vector source GDAL reads" : why));
  return false;
}

// One file through the reader its content calls for; false when it had errors.
bool read_input(const std::string& name, const InputOptions& options, const PolygonTaker& take,
                InputProgress& progress) {
  if (reader_for(name, options) == Reader::gdal)
    return read_through_gdal(name, options, take, progress);
  if (gdal_options_given(options)) {
    print_error(name + ": --layer, --where and --id-field apply only to sources read through GDAL"
                       " (not WKT, ring arrays or standard input)");
    return false;
  }
  return read_builtin(name, options, take, progress);
}

}  // namespace

bool read_inputs(const std::vector<std::string>& files, const InputOptions& options,
                 const PolygonTaker& take, InputProgress& progress) {
  bool good = true;
  bool stopped = false;
  const PolygonTaker taker = [&](Polygon p) { return !(stopped = !take(std::move(p))); };
  for (const std::string& name : files) {
    if (stopped) break;
    if (!read_input(name, options, taker, progress)) {
      good = false;
      if (options.strict) return false;
    }
  }
  return good;
}

}  // namespace polytess::cli
