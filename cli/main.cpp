// tess: reads polygons from GeoJSON, WKT or ring-array files, tesselates
// them with the polytess module, and writes triangles, a drawing and stats.
#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/batch.h"
#include "cli/output_file.h"
#include "cli/progress.h"
#include "cli/readers.h"
#include "cli/stats.h"
#include "cli/svg.h"
#include "cli/writers.h"
#include "host/loader.h"

namespace {

using namespace polytess;
using namespace polytess::cli;

constexpr int exit_tesselation_failed = 1;
constexpr int exit_bad_input = 2;

struct Options {
  std::vector<std::string> files;
  std::string output;
  std::string format = "json";
  std::string svg;
  std::string layout = "auto";
  bool stats = false;
  unsigned int jobs = std::max(1u, std::thread::hardware_concurrency());
  std::string plugin;
  bool strict = false;
  bool quiet = false;
  bool version = false;
  bool format_given = false;
};

void error(const std::string& message) { std::cerr << "tess: error: " << message << "\n"; }

void define_options(CLI::App& app, Options& o) {
  app.description(
      "Cuts polygons, with or without holes, into triangles with the polytess module.\n"
      "Input files are GeoJSON (Polygon, MultiPolygon, Feature, FeatureCollection,\n"
      "GeometryCollection), WKT (POLYGON, MULTIPOLYGON) or a JSON array of rings\n"
      "(outer first, then holes, each an array of [x, y]); the format is told from\n"
      "the content. Each polygon is one call of the module.\n");
  app.footer(
      "Exit status: 0 when all is well, 1 when the module failed on a polygon,\n"
      "2 for unreadable input, a module that cannot be loaded, or bad usage.");
  app.add_option("FILE", o.files, "input files; - reads standard input")->type_name("FILE");
  app.add_option("-o,--output", o.output,
                 "write the triangles to FILE (- for standard output); without -o or --format\n"
                 "they go to standard output only when neither --svg nor --stats is given")
      ->type_name("FILE");
  app.add_option("-f,--format", o.format,
                 "triangle output: json (index triples per polygon, with its points and id),\n"
                 "geojson (a FeatureCollection of triangles), obj or csv")
      ->check(CLI::IsMember({"json", "geojson", "obj", "csv"}))
      ->each([&o](const std::string&) { o.format_given = true; });
  app.add_option("--svg", o.svg, "draw the polygons and their triangles to FILE")
      ->type_name("FILE");
  app.add_option("--layout", o.layout,
                 "drawing layout: grid (a cell per polygon), map (one shared frame) or auto\n"
                 "(grid up to " +
                     std::to_string(grid_limit) + " polygons)")
      ->check(CLI::IsMember({"auto", "grid", "map"}));
  app.add_flag("--stats", o.stats,
               "print per polygon and in total: points, holes, triangles, covered area against\n"
               "the polygon's area, time; to standard error when the triangles or the drawing\n"
               "take standard output");
  app.add_option("-j,--jobs", o.jobs,
                 "worker threads, 1 to 1024, one tesselator each (default: all cores)")
      ->check(CLI::Range(1u, 1024u).description(""))
      ->type_name("N");
  app.add_option("--plugin", o.plugin,
                 "the module to load (default: polytess.so beside tess, else in the install's\n"
                 "library folder)")
      ->type_name("PATH");
  app.add_flag("--strict", o.strict,
               "stop at the first error: bad input stops before any tesselation, a failed\n"
               "tesselation stops the rest; nothing is written then");
  app.add_flag("-q,--quiet", o.quiet, "no progress bar and no warnings (errors are still shown)");
  app.add_flag("-V,--version", o.version, "print the module's version string and number, and exit");
}

std::string executable_path(const char* argv0) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(argv0) : self.string();
}

std::string narrow(const std::wstring& text) {
  std::string out;
  for (const wchar_t c : text) out += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
  return out;
}

// The whole file, or nothing after printing why it cannot be read.
std::optional<std::string> read_file(const std::string& name) {
  if (name == "-") {
    std::ostringstream text;
    text << std::cin.rdbuf();
    if (std::cin.bad()) {
      error("-: cannot read standard input");
      return std::nullopt;
    }
    return text.str();
  }
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error(name + ": cannot open: " + std::strerror(errno));
    return std::nullopt;
  }
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error(name + ": cannot read: " + std::strerror(errno));
      close(fd);
      return std::nullopt;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

// A file's errors and, unless quiet, its warnings; past a hundred of them only
// their number, so that a file of garbage does not bury the rest.
void print_diagnostics(const std::string& name, const std::vector<Diagnostic>& diagnostics,
                       bool quiet) {
  constexpr std::size_t most = 100;
  std::size_t shown = 0, errors_left = 0, warnings_left = 0;
  for (const Diagnostic& d : diagnostics) {
    const bool is_error = d.level == Diagnostic::Level::error;
    if (!is_error && quiet) continue;
    if (shown == most) {
      ++(is_error ? errors_left : warnings_left);
      continue;
    }
    ++shown;
    if (is_error)
      error(d.message);
    else
      std::cerr << "tess: warning: " << d.message << "\n";
  }
  if (errors_left + warnings_left > 0) {
    error(name + ": " + std::to_string(errors_left) + " more errors and " +
          std::to_string(warnings_left) + " more warnings not shown");
  }
}

struct Input {
  std::vector<Polygon> polygons;
  bool bad = false;
};

Input read_inputs(const Options& o) {
  Input input;
  for (const std::string& name : o.files) {
    const std::optional<std::string> text = read_file(name);
    if (!text) {
      input.bad = true;
      if (o.strict) return input;
      continue;
    }
    ReadResult result = read_polygons(*text, name);
    print_diagnostics(name, result.diagnostics, o.quiet);
    if (result.has_errors()) {
      input.bad = true;
      if (o.strict) return input;
    }
    for (Polygon& p : result.polygons) input.polygons.push_back(std::move(p));
  }
  return input;
}

bool report_failures(const std::vector<Polygon>& polygons, const std::vector<Outcome>& outcomes) {
  bool failed = false;
  for (std::size_t i = 0; i < polygons.size(); ++i) {
    const Outcome& outcome = outcomes[i];
    if (!outcome.done) continue;
    const std::string where = polygons[i].source + ": " + polygons[i].place + ": ";
    if (outcome.code != K5_OK) {
      error(where + "tesselation failed with code " + std::to_string(outcome.code));
      failed = true;
    } else if (!outcome.fault.empty()) {
      error(where + "the module's answer is unusable: " + outcome.fault);
      failed = true;
    }
  }
  return failed;
}

int print_version(const std::string& module_path) {
  host::HostApi api;
  const host::Module module(module_path, api);
  std::cout << "tess " << PROJECT_VERSION << "\nmodule " << module_path << "\nversion "
            << narrow(module.version_string()) << " (" << module.version_number() << ")\n";
  return 0;
}

bool triangles_wanted(const Options& o) {
  return !o.output.empty() || o.format_given || (o.svg.empty() && !o.stats);
}

// The documents of a run, each opened before any input is read, so that a
// target that cannot be written stops the run at once.
struct Outputs {
  std::optional<OutputFile> triangles;
  std::optional<OutputFile> svg;
  std::optional<OutputFile> stats;  // when the stats take standard output
};

void open_outputs(const Options& o, Outputs& outputs) {
  const bool triangles = triangles_wanted(o);
  if (triangles) outputs.triangles.emplace(o.output.empty() ? "-" : o.output);
  if (!o.svg.empty()) outputs.svg.emplace(o.svg);
  const bool stdout_taken = (outputs.triangles && outputs.triangles->is_standard_output()) ||
                            (outputs.svg && outputs.svg->is_standard_output());
  if (o.stats && !stdout_taken) outputs.stats.emplace("-");
}

// Writes one document and puts it in place; false after saying why it could not be.
template <class Write>
bool write_document(OutputFile& output, Write write) {
  try {
    write(output.stream());
    output.commit();
    return true;
  } catch (const OutputError& e) {
    error(e.what());
    return false;
  }
}

// The triangles, the drawing and the stats, each where the options say;
// false when one could not be written.
bool write_outputs(const Options& o, Outputs& outputs, const Batch& batch,
                   std::chrono::nanoseconds elapsed) {
  bool written = true;
  if (outputs.triangles) {
    const Format format = *parse_format(o.format);
    written = write_document(*outputs.triangles,
                             [&](std::ostream& out) { write_triangles(out, format, batch); });
  }
  if (outputs.svg) {
    const Layout layout = *parse_layout(o.layout);
    written = write_document(*outputs.svg,
                             [&](std::ostream& out) { write_svg(out, batch, layout); }) &&
              written;
  }
  const auto stats = [&](std::ostream& out) {
    write_stats(out, batch.polygons, batch.flats, batch.outcomes, elapsed);
  };
  if (outputs.stats) {
    written = write_document(*outputs.stats, stats) && written;
  } else if (o.stats) {
    stats(std::cerr);
  }
  return written;
}

int run(const Options& o, const std::string& executable) {
  const std::string module_path = host::find_module(executable, o.plugin);
  if (o.version) return print_version(module_path);
  if (o.files.empty()) {
    error("no input files (see --help)");
    return exit_bad_input;
  }
  Outputs outputs;
  open_outputs(o, outputs);
  const auto start = std::chrono::steady_clock::now();
  Input input = read_inputs(o);
  if (input.bad && o.strict) return exit_bad_input;

  host::HostApi api;
  const host::Module module(module_path, api);
  std::vector<FlatPolygon> flats;
  flats.reserve(input.polygons.size());
  for (const Polygon& p : input.polygons) flats.push_back(flatten(p));
  std::vector<Outcome> outcomes;
  {
    Progress progress(flats.size(), !o.quiet && stderr_is_terminal());
    const BatchOptions batch_options{o.jobs, o.strict,
                                     [&progress](std::size_t done) { progress.update(done); }};
    outcomes = tesselate_all(module, flats, batch_options);
  }
  const bool failed = report_failures(input.polygons, outcomes);
  if (failed && o.strict) return exit_tesselation_failed;

  const Batch batch{input.polygons, flats, outcomes};
  const bool written =
      write_outputs(o, outputs, batch, std::chrono::steady_clock::now() - start);
  if (input.bad || !written) return exit_bad_input;
  return failed ? exit_tesselation_failed : 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    remove_outputs_on_interrupt();
  } catch (const std::exception& e) {
    error(e.what());
    return exit_bad_input;
  }
  CLI::App app("tess");
  app.name("tess");
  Options options;
  define_options(app, options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : exit_bad_input;
  }
  try {
    return run(options, executable_path(argv[0]));
  } catch (const host::LoadError& e) {
    error(e.what());
  } catch (const OutputError& e) {
    error(e.what());
  } catch (const std::exception& e) {
    error(std::string("unexpected failure: ") + e.what());
  }
  return exit_bad_input;
}
