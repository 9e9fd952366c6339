// tess: reads polygons from GeoJSON, WKT or ring-array files, tesselates
// them with the polytess module, and writes triangles, a drawing and stats.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "cli/batch.h"
#include "cli/gdal_messages.h"
#include "cli/gdal_output.h"
#include "cli/inputs.h"
#include "cli/output_file.h"
#include "cli/output_paths.h"
#include "cli/progress.h"
#include "cli/readers.h"
#include "cli/repair.h"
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
  std::vector<std::string> layers;
  std::string where;
  std::string id_field;
  bool fill_gaps = false;
  bool make_valid = false;
};

// The GDAL driver the triangles go through, or empty for one of our own formats.
std::string gdal_driver(const Options& o) {
  if (o.format_given) return parse_format(o.format) ? "" : o.format;
  return driver_for_extension(o.output);
}

void error(const std::string& message) { print_error(message); }

void define_options(CLI::App& app, Options& o) {
  app.description(
      "Cuts polygons, with or without holes, into triangles with the polytess module.\n"
      "Input files are GeoJSON (Polygon, MultiPolygon, Feature, FeatureCollection,\n"
      "GeometryCollection), WKT (POLYGON, MULTIPOLYGON) or a JSON array of rings\n"
      "(outer first, then holes, each an array of [x, y]), read by tess itself, or any\n"
      "vector source GDAL opens (Shapefiles, folders of them, GeoPackage, FlatGeobuf,\n"
      "GML, KML, DXF, /vsizip/ paths...); the format is told from the content.\n"
      "Each polygon is one call of the module.\n");
  app.footer(
      "Exit status: 0 when all is well, 1 when the module failed on a polygon,\n"
      "2 for unreadable input, a module that cannot be loaded, or bad usage.");
  app.add_option("FILE", o.files, "input files; - reads standard input")->type_name("FILE");
  app.add_option("-o,--output", o.output,
                 "write the triangles to FILE (- for standard output); without -o or --format\n"
                 "they go to standard output only when neither --svg nor --stats is given;\n"
                 "FILE.gpkg, .fgb, .shp or .geojson without --format is written through GDAL")
      ->type_name("FILE");
  app.add_option("-f,--format", o.format,
                 "triangle output: json (index triples per polygon, with its points and id),\n"
                 "geojson (a FeatureCollection of triangles), obj, csv, or the name of a GDAL\n"
                 "vector driver (GPKG, FlatGeobuf, \"ESRI Shapefile\", GeoJSON...) for one\n"
                 "feature per triangle, written to -o FILE")
      ->check([](const std::string& format) -> std::string {
        if (parse_format(format) || is_gdal_vector_writer(format)) return "";
        return "unknown format " + format +
               ": neither json, geojson, obj, csv nor a GDAL vector driver that writes files";
      })
      ->each([&o](const std::string&) { o.format_given = true; });
  app.add_option("--layer", o.layers,
                 "read only this layer of a source GDAL reads (repeatable; default: every layer)")
      ->allow_extra_args(false)
      ->type_name("NAME");
  app.add_option("--where", o.where,
                 "read only the features of GDAL sources this attribute filter (OGR SQL) keeps")
      ->type_name("EXPR");
  app.add_option("--id-field", o.id_field,
                 "name each polygon of a GDAL source by this attribute (default: the feature id)")
      ->type_name("FIELD");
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
  app.add_flag("--fill-gaps", o.fill_gaps,
               "add triangles where the module's leave a valid polygon uncovered (GEOS: the\n"
               "polygon less their union, triangulated); they follow the module's own, marked");
  app.add_flag("--make-valid", o.make_valid,
               "repair polygons GEOS finds invalid before tesselating them; a repair that\n"
               "splits a polygon gives polygons of their own, named #1, #2, ...");
  app.add_option("-j,--jobs", o.jobs,
                 "worker threads, 1 to 1024, one tesselator each (default: all cores)")
      ->check(CLI::Range(1u, 1024u).description(""))
      ->type_name("N");
  app.add_option("--plugin", o.plugin,
                 "the module to load (default: polytess.so beside tess, else in the install's\n"
                 "library folder)")
      ->type_name("PATH");
  app.add_flag("--strict", o.strict,
               "stop at the first error: bad input ends the reading, a failed tesselation\n"
               "stops the rest; nothing is written then");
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

// An unnamed temporary file holding back what goes to standard output under
// --strict, so that a failed run writes nothing there.
class HeldBack {
 public:
  HeldBack() {
    std::string name = (std::filesystem::temp_directory_path() / "tess-XXXXXX").string();
    const int fd = mkstemp(name.data());
    if (fd < 0)
      throw OutputError("cannot make a temporary file: " + std::string(std::strerror(errno)));
    file_.open(name, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    close(fd);
    std::filesystem::remove(name);
    if (!file_) throw OutputError("cannot open a temporary file");
  }

  std::ostream& stream() { return file_; }

  // Copies everything held back to `out`.
  void release(std::ostream& out) {
    if (file_.tellp() <= 0) return;
    file_.seekg(0);
    out << file_.rdbuf();
    if (!file_) throw OutputError("cannot read back a temporary file");
  }

 private:
  std::fstream file_;
};

// The stats take standard output unless another document does.
bool stats_on_standard_output(const Options& o) {
  const bool triangles_there = triangles_wanted(o) && (o.output.empty() || o.output == "-");
  return o.stats && !triangles_there && o.svg != "-";
}

// The documents the options ask for, as the user named them.
std::vector<PlannedOutput> planned_outputs(const Options& o) {
  std::vector<PlannedOutput> planned;
  if (triangles_wanted(o)) {
    planned.push_back(o.output.empty() ? PlannedOutput{"the triangles (standard output)", "-"}
                                       : PlannedOutput{"-o " + o.output, o.output});
  }
  if (!o.svg.empty()) planned.push_back({"--svg " + o.svg, o.svg});
  if (stats_on_standard_output(o)) planned.push_back({"--stats (standard output)", "-"});
  return planned;
}

// The per-polygon data the drawing and the stats need for the whole run.
struct Kept {
  std::vector<Polygon> polygons;
  std::vector<FlatPolygon> flats;
  std::vector<Outcome> outcomes;
};

// The documents of a run, each opened before any input is read, so that a
// target that cannot be written stops the run at once. The triangles are
// written as the polygons come; the drawing and the stats at the end.
class Outputs {
 public:
  explicit Outputs(const Options& o) : o_(o) {
    if (const std::string driver = gdal_driver(o); !driver.empty()) {
      if (o.output.empty() || o.output == "-")
        throw OutputError("--format " + driver + " writes a file: give one with -o");
      triangles_.emplace(o.output, OutputFile::Writer::by_path);
      by_path_ = true;
      writer_ = gdal_writer(*triangles_, driver, o.quiet, o.fill_gaps);
    } else if (triangles_wanted(o)) {
      triangles_.emplace(o.output.empty() ? "-" : o.output);
      std::ostream* out = &triangles_->stream();
      if (o.strict && triangles_->is_standard_output()) out = &held_.emplace().stream();
      writer_ = text_writer(*out, *parse_format(o.format), o.fill_gaps);
    }
    if (!o.svg.empty()) svg_.emplace(o.svg);
    if (stats_on_standard_output(o)) stats_.emplace("-");
  }

  // Whether the module ran out of memory on some polygon.
  bool out_of_memory() const { return out_of_memory_; }

  // Takes the next polygon in input order; false when it was not tesselated.
  bool add(Item& item) {
    const bool failed = report_failure(item);
    if (item.outcome.done && item.outcome.code == K5_OUT_OF_MEMORY) out_of_memory_ = true;
    report_geos_error(item, o_.quiet);
    if (writer_) writer_->add(item.polygon, item.flat, item.outcome);
    if (svg_ || o_.stats) {
      kept_.polygons.push_back(std::move(item.polygon));
      kept_.flats.push_back(std::move(item.flat));
      kept_.outcomes.push_back(std::move(item.outcome));
    }
    return !failed;
  }

  // Completes every document and puts it in place; false when one could not be.
  bool finish(std::chrono::nanoseconds elapsed) {
    bool written = true;
    if (triangles_ && !by_path_) {
      written = write_document(*triangles_, [&](std::ostream& out) {
        writer_->finish();
        if (held_) held_->release(out);
      });
    } else if (triangles_) {
      written = write_document(*triangles_, [&] { writer_->finish(); });
    }
    const Batch batch{kept_.polygons, kept_.flats, kept_.outcomes};
    if (svg_) {
      const Layout layout = *parse_layout(o_.layout);
      written = write_document(*svg_, [&](std::ostream& out) { write_svg(out, batch, layout); }) &&
                written;
    }
    const auto stats = [&](std::ostream& out) {
      write_stats(out, kept_.polygons, kept_.flats, kept_.outcomes, elapsed, o_.fill_gaps);
    };
    if (stats_) {
      written = write_document(*stats_, stats) && written;
    } else if (o_.stats) {
      stats(std::cerr);
    }
    return written;
  }

 private:
  // Completes one document and puts it in place; false after saying why it could not be.
  template <class Write>
  static bool write_document(OutputFile& output, Write write) {
    try {
      if constexpr (std::is_invocable_v<Write>)
        write();
      else
        write(output.stream());
      output.commit();
      return true;
    } catch (const OutputError& e) {
      error(e.what());
      return false;
    }
  }

  // Says why a polygon was not tesselated; true when it was not.
  static bool report_failure(const Item& item) {
    const Outcome& outcome = item.outcome;
    if (!outcome.done) return false;
    const std::string where = item.polygon.source + ": " + item.polygon.place + ": ";
    if (outcome.code != K5_OK) {
      error(where + "tesselation failed with code " + host::describe_result(outcome.code));
      return true;
    }
    if (!outcome.fault.empty()) {
      error(where + "the module's answer is unusable: " + outcome.fault);
      return true;
    }
    return false;
  }

  // What GEOS could not do for a polygon, whose result is then the module's alone.
  static void report_geos_error(const Item& item, bool quiet) {
    const std::string& what = item.outcome.diagnosis.error;
    if (what.empty() || quiet) return;
    print_warning(item.polygon.source + ": " + item.polygon.place + ": " + what +
                  "; the module's triangles stand alone");
  }

  const Options& o_;
  std::optional<OutputFile> triangles_;
  bool by_path_ = false;  // GDAL writes the file itself
  std::optional<HeldBack> held_;
  std::unique_ptr<TriangleWriter> writer_;
  std::optional<OutputFile> svg_;
  std::optional<OutputFile> stats_;
  Kept kept_;
  bool out_of_memory_ = false;
};

// Whether some output shows the validity check's verdict: the stats, the
// drawing, the JSON triangles, and filling, which needs it.
bool shows_validity(const Options& o) {
  if (o.stats || !o.svg.empty() || o.fill_gaps) return true;
  return gdal_driver(o).empty() && parse_format(o.format) == Format::json;
}

// Each worker's validity check and, with --fill-gaps, filling, with a GEOS
// context of its own; none when no output would show it.
std::function<PolygonStep()> examiners(const Options& o) {
  if (!shows_validity(o)) return {};
  const DiagnosisOptions options{true, o.fill_gaps};
  return [options] {
    return [examiner = std::make_shared<Examiner>(options)](Item& item) {
      examiner->examine(item.flat, item.outcome);
    };
  };
}

// --make-valid, on the reading thread: the polygon, or its repaired parts,
// each noted under the place it takes in the run. False once the run has stopped.
bool push_repaired(GeosContext& geos, Polygon polygon, Pipeline& pipeline, RepairLog& repairs,
                   bool quiet) {
  std::vector<Diagnostic> notes;
  Repair repair = make_valid(geos, std::move(polygon), notes);
  for (const Diagnostic& d : notes) {
    if (!quiet) print_warning(d.message);
  }
  for (Polygon& part : repair.parts) {
    if (!repair.note.empty()) repairs.note(pipeline.pushed(), repair.note);
    if (!pipeline.push(std::move(part))) return false;
  }
  return true;
}

int run(const Options& o, const std::string& executable) {
  const std::string module_path = host::find_module(executable, o.plugin);
  if (o.version) return print_version(module_path);
  if (o.files.empty()) {
    error("no input files (see --help)");
    return exit_bad_input;
  }
  if (const auto conflict = output_conflict(o.files, planned_outputs(o))) {
    error(*conflict);
    return exit_bad_input;
  }
  Outputs outputs(o);
  const auto start = std::chrono::steady_clock::now();
  host::HostApi api;
  const host::Module module(module_path, api);
  InputProgress read_so_far;
  read_so_far.total_bytes = input_size(o.files);
  Progress progress(read_so_far, !o.quiet && stderr_is_terminal());
  bool failed = false;
  std::size_t written = 0;
  RepairLog repairs;
  Pipeline pipeline(module, BatchOptions{o.jobs, o.strict, 0, examiners(o)}, [&](Item& item) {
    item.outcome.diagnosis.repaired = repairs.take(item.index);
    if (!outputs.add(item)) failed = true;
    progress.update(++written);
  });
  const InputOptions input_options{o.strict, o.quiet, o.layers, o.where, o.id_field};
  std::optional<GeosContext> geos;
  if (o.make_valid) geos.emplace();
  const auto take = [&](Polygon p) {
    if (!geos) return pipeline.push(std::move(p));
    return push_repaired(*geos, std::move(p), pipeline, repairs, o.quiet);
  };
  const bool input_good = read_inputs(o.files, input_options, take, read_so_far);
  if (!input_good && o.strict) pipeline.stop();
  pipeline.finish();
  progress.update(written, true);
  if (!input_good && o.strict) {
    error("--strict: stopped at the first error; nothing written");
    return exit_bad_input;
  }
  // Memory running out is no fault of the polygon: it ends with 2, as elsewhere in tess.
  const int exit_failed = outputs.out_of_memory() ? exit_bad_input : exit_tesselation_failed;
  if (failed && o.strict) {
    error("--strict: stopped at the first failed tesselation; nothing written");
    return exit_failed;
  }
  if (!input_good && read_so_far.polygons == 0) {
    error("no polygon could be read; nothing written");
    return exit_bad_input;
  }
  const bool complete = outputs.finish(std::chrono::steady_clock::now() - start);
  if (!input_good || !complete) return exit_bad_input;
  return failed ? exit_failed : 0;
}

// Says that memory ran out without asking for any.
void report_out_of_memory() {
  static constexpr char message[] =
      "tess: error: out of memory: the inputs need more memory than tess could get\n";
  [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, message, sizeof message - 1);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    remove_outputs_on_interrupt();
  } catch (const std::exception& e) {
    error(e.what());
    return exit_bad_input;
  }
  use_gdal();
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
  set_gdal_quiet(options.quiet);
  try {
    return run(options, executable_path(argv[0]));
  } catch (const host::LoadError& e) {
    error(e.what());
  } catch (const OutputError& e) {
    error(e.what());
  } catch (const std::bad_alloc&) {
    report_out_of_memory();
  } catch (const std::system_error& e) {
    // What the threads of a run throw when none can be started.
    if (e.code() == std::errc::resource_unavailable_try_again) {
      error(std::string("cannot start a thread (") + e.what() +
            "): out of memory or of threads; fewer workers (-j) may do");
    } else {
      error(std::string("unexpected failure: ") + e.what());
    }
  } catch (const std::exception& e) {
    error(std::string("unexpected failure: ") + e.what());
  }
  return exit_bad_input;
}
