// Runs one library over every polygon of a data set file, smallest first,
// and writes one CSV row per polygon: time, triangles, covered area, memory.
// Each polygon is timed as bench/timing.h says. A time budget per data set
// bounds the run: a polygon whose calls are predicted to overrun it is not
// run but written as skipped, with the predicted time of one call.
// --once makes one call a polygon and writes nothing, for profilers.
//
//   bench_datasets --library NAME --out FILE [--budget SECONDS] [--module PATH] DATA
//   bench_datasets --library NAME --once [--module PATH] DATA
#include <algorithm>
#include <fstream>
#include <iostream>
#include <numeric>
#include <stdexcept>
#include <string>

#include "bench/growth.h"
#include "bench/peer.h"
#include "bench/timing.h"
#include "host/loader.h"

namespace polytess::bench {

namespace {

struct Options {
  std::string library;
  std::string out;
  std::string data;
  std::string module;
  std::string executable;
  double budget = 60;
  bool once = false;
};

struct Row {
  std::string status;  // ok, failed or skipped
  double seconds = 0;  // the measured time of a call; the predicted one when skipped
  double spent = 0;    // the time of all its calls, which the budget counts
  size_t triangles = 0;
  double covered = 0;
  uint64_t heap_bytes = 0;
  uint64_t allocations = 0;
  bool steady = true;  // whether the allocations were counted on a call after the first
  uint64_t pool_bytes = 0;
};

Options parse(int argc, char** argv) {
  Options options;
  options.executable = argv[0];
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--library") {
      options.library = value();
    } else if (arg == "--out") {
      options.out = value();
    } else if (arg == "--budget") {
      options.budget = std::stod(value());
    } else if (arg == "--module") {
      options.module = value();
    } else if (arg == "--once") {
      options.once = true;
    } else {
      options.data = arg;
    }
  }
  if (options.library.empty() || (options.out.empty() && !options.once) || options.data.empty()) {
    throw std::invalid_argument(
        "usage: bench_datasets --library NAME (--out FILE | --once) [--budget S] [--module PATH] DATA");
  }
  return options;
}

Row measure(Peer& peer, const Polygon& polygon) {
  peer.prepare(polygon);
  const Timing timing = time_call([&] { return peer.tesselate(polygon); });
  Row row{.status = timing.ok ? "ok" : "failed",
          .seconds = timing.seconds,
          .spent = timing.spent,
          .heap_bytes = timing.heap_bytes,
          .allocations = timing.allocations,
          .steady = timing.steady,
          .pool_bytes = peer.pool_bytes()};
  if (timing.ok) {
    row.triangles = peer.triangles();
    row.covered = peer.covered_area(polygon);
  }
  return row;
}

Row measure_guarded(Peer& peer, const Polygon& polygon) {
  const auto start = Clock::now();
  try {
    return measure(peer, polygon);
  } catch (const std::exception&) {
    return Row{.status = "failed", .spent = seconds_since(start)};
  }
}

size_t vertices(const Polygon& polygon) { return polygon.points.size(); }

// One call a polygon, in file order, nothing measured: what a profiler sees.
int run_once(Peer& peer, const std::vector<Polygon>& polygons) {
  size_t failed = 0;
  for (const Polygon& polygon : polygons) {
    peer.prepare(polygon);
    failed += peer.tesselate(polygon) ? 0 : 1;
  }
  std::cout << polygons.size() << " polygons, " << failed << " failed\n";
  return 0;
}

int run(const Options& options) {
  std::ifstream in(options.data);
  if (!in) throw std::runtime_error("cannot read " + options.data);
  const std::vector<Polygon> polygons = read_polygons(in);
  auto peers = make_peers({host::find_module(options.executable, options.module)}, options.library);
  if (peers.empty()) throw std::runtime_error("library not compiled in: " + options.library);
  Peer& peer = *peers.front();
  if (options.once) return run_once(peer, polygons);

  std::vector<size_t> order(polygons.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return vertices(polygons[a]) < vertices(polygons[b]);
  });

  std::ofstream out(options.out);
  out << "index,vertices,rings,status,seconds,triangles,covered,area,"
         "heap_bytes,allocations,pool_bytes,budget_left\n";
  out.precision(17);
  Growth growth;
  double spent = 0;
  size_t skipped = 0;
  for (size_t index : order) {
    const Polygon& polygon = polygons[index];
    const double n = static_cast<double>(vertices(polygon));
    const double left = options.budget - spent;
    Row row;
    const double predicted = growth.predict(n);
    if (predicted * calls_made(predicted) > left) {
      row = Row{.status = "skipped", .seconds = predicted};
      ++skipped;
    } else {
      row = measure_guarded(peer, polygon);
      spent += row.spent;
      if (row.status == "ok") growth.add(n, row.seconds);
    }
    out << index << ',' << vertices(polygon) << ',' << polygon.counts.size() << ',' << row.status
        << ',' << row.seconds << ',' << row.triangles << ',' << row.covered << ','
        << polygon_area(polygon) << ',' << row.heap_bytes << ','
        << (row.steady ? std::to_string(row.allocations) : "") << ',' << row.pool_bytes << ',' << left << '\n'
        << std::flush;
  }
  std::cout << options.library << " on " << options.data << ": " << polygons.size() << " polygons, "
            << skipped << " skipped, " << spent << " s\n";
  return 0;
}

}  // namespace

}  // namespace polytess::bench

int main(int argc, char** argv) {
  try {
    return polytess::bench::run(polytess::bench::parse(argc, argv));
  } catch (const std::exception& e) {
    std::cerr << "bench_datasets: " << e.what() << '\n';
    return 1;
  }
}
