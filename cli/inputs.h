// Reading every input file in turn, each polygon handed on as soon as it is
// read, each message printed as soon as it is found.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/progress.h"
#include "cli/readers.h"

namespace polytess::cli {

struct InputOptions {
  bool strict = false;  // stop at the first error
  bool quiet = false;   // no warnings
  // For sources read through GDAL: the layers (empty: all), an attribute
  // filter and the attribute naming each polygon (empty: the feature id).
  std::vector<std::string> layers;
  std::string where;
  std::string id_field;
};

// Takes a polygon; false when the run has stopped and reading should end.
using PolygonTaker = std::function<bool(Polygon)>;

// Reads `files` ("-" is standard input) in order. GeoJSON, WKT and ring
// arrays, told from the first bytes, go to our own readers; everything else
// to GDAL, and so do GeoJSON files when a GDAL option is given. False when some input was
// bad (the errors are printed); under `strict` reading ends there.
bool read_inputs(const std::vector<std::string>& files, const InputOptions& options,
                 const PolygonTaker& take, InputProgress& progress);

// The sum of the sizes of the regular files among `files`.
std::uint64_t input_size(const std::vector<std::string>& files);

// Prints a file's errors and, unless quiet, its warnings; past a hundred of
// them only their number, so that a file of garbage does not bury the rest.
class DiagnosticPrinter {
 public:
  DiagnosticPrinter(std::string source, bool quiet) : source_(std::move(source)), quiet_(quiet) {}

  void print(const Diagnostic& d);
  // Says how many were not shown, once the file is read.
  void finish();
  bool had_errors() const { return errors_ > 0; }

 private:
  static constexpr std::size_t most = 100;
  std::string source_;
  bool quiet_;
  std::size_t shown_ = 0, errors_ = 0, errors_left_ = 0, warnings_left_ = 0;
};

void print_error(const std::string& message);
void print_warning(const std::string& message);

}  // namespace polytess::cli
