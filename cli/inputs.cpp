#include "cli/inputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <algorithm>
#include <cstring>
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
    if (name == "-") continue;
    if (name.starts_with("/vsi") || (stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
      total += gdal_source_size(name);  // a source only GDAL reads
    else if (stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode))
      total += static_cast<std::uint64_t>(info.st_size);
  }
  return total;
}

namespace {

// A file, or standard input for "-", read in chunks; says why when it cannot be.
class InputFile {
 public:
  explicit InputFile(const std::string& name) : name_(name) {
    fd_ = name == "-" ? STDIN_FILENO : open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) print_error(name + ": cannot open: " + std::strerror(errno));
  }
  ~InputFile() {
    if (fd_ > STDIN_FILENO) close(fd_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool is_open() const { return fd_ >= 0; }
  bool failed() const { return failed_; }

  // Up to `size` bytes; 0 at the end or after an error, which it prints.
  std::size_t read_some(char* into, std::size_t size) {
    while (!failed_) {
      const ssize_t n = read(fd_, into, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno == EINTR) continue;
      failed_ = true;
      print_error(name_ == "-" ? "-: cannot read standard input"
                               : name_ + ": cannot read: " + std::strerror(errno));
    }
    return 0;
  }

 private:
  std::string name_;
  int fd_ = -1;
  bool failed_ = false;
};

// Whether text that starts so is GeoJSON (or another JSON object).
bool starts_as_object(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  return text.starts_with('{');
}

// One file through the built-in readers; false when it had errors. GeoJSON
// is read as it comes, the other formats whole.
bool read_builtin(const std::string& name, const InputOptions& options, const PolygonTaker& take,
                  InputProgress& progress) {
  InputFile file(name);
  if (!file.is_open()) return false;
  std::string head(1 << 16, '\0');
  std::size_t length = 0;
  while (length < head.size()) {
    const std::size_t n = file.read_some(head.data() + length, head.size() - length);
    if (n == 0) break;
    length += n;
  }
  head.resize(length);
  progress.bytes += length;
  if (file.failed()) return false;
  DiagnosticPrinter printer(name, options.quiet);
  // Prints what was read and hands its polygons on; false to stop reading.
  const auto hand_on = [&](ReadResult& result) {
    for (const Diagnostic& d : result.diagnostics) printer.print(d);
    progress.features += result.features;
    if (printer.had_errors() && options.strict) return false;
    for (Polygon& p : result.polygons) {
      ++progress.polygons;
      if (!take(std::move(p))) return false;
    }
    return true;
  };
  if (starts_as_object(head)) {
    const ByteSource source = [&](char* into, std::size_t size) -> std::size_t {
      if (!head.empty()) {  // what was read to tell the format comes first
        const std::size_t n = std::min(size, head.size());
        std::memcpy(into, head.data(), n);
        head.erase(0, n);
        return n;
      }
      const std::size_t n = file.read_some(into, size);
      progress.bytes += n;
      return n;
    };
    stream_geojson(source, name, hand_on);
  } else {
    std::string text = std::move(head);
    char buffer[1 << 16];
    for (std::size_t n; (n = file.read_some(buffer, sizeof buffer)) > 0;) {
      text.append(buffer, n);
      progress.bytes += n;
    }
    if (!file.failed()) {
      ReadResult result = read_polygons(text, name);
      hand_on(result);
    }
  }
  printer.finish();
  return !printer.had_errors() && !file.failed();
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
// A pipe or a device goes to ours, which tells the format from what it reads:
// looking ahead would take bytes nobody can put back.
Reader reader_for(const std::string& name, const InputOptions& options) {
  if (name == "-") return Reader::ours;
  if (name.starts_with("/vsi")) return Reader::gdal;
  struct stat info {};
  if (stat(name.c_str(), &info) != 0) return Reader::ours;  // which says why it cannot be read
  if (S_ISDIR(info.st_mode)) return Reader::gdal;
  if (!S_ISREG(info.st_mode)) return Reader::ours;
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
    print_error(name +
                ": --layer, --where and --id-field apply only to sources read through GDAL"
                " (not WKT, ring arrays, standard input or pipes)");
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
