// Runs one library over every polygon of a data set file, smallest first,
// and writes one CSV row per polygon: time, triangles, covered area, memory.
// A time budget per data set bounds the run: a polygon whose predicted time
// would overrun it is not run but written as skipped, with the prediction.
//
//   bench_datasets --library NAME --out FILE [--budget SECONDS] [--module PATH] DATA
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <numeric>
#include <stdexcept>
#include <string>

#include "bench/growth.h"
#include "bench/heap_counter.h"
#include "bench/peer.h"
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
};

// How often a call is repeated, the fastest repeat kept: on a shared machine
// the fastest is the one least disturbed. Long calls are not repeated.
int repeats_after(double seconds) {
  if (seconds < 0.05) return 3;
  return seconds < 1 ? 1 : 0;
}

struct Row {
  std::string status;  // ok, failed or skipped
  double seconds = 0;  // the measured time; the predicted one when skipped
  double spent = 0;    // the time of all its calls, which the budget counts
  size_t triangles = 0;
  double covered = 0;
  uint64_t heap_bytes = 0;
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
    } else {
      options.data = arg;
    }
  }
  if (options.library.empty() || options.out.empty() || options.data.empty()) {
    throw std::invalid_argument(
        "usage: bench_datasets --library NAME --out FILE [--budget S] [--module PATH] DATA");
  }
  return options;
}

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double seconds_of(Peer& peer, const Polygon& polygon, bool& ok) {
  const auto start = Clock::now();
  ok = peer.tesselate(polygon);
  return seconds_since(start);
}

// The first call is counted for memory and timed; the repeats are timed
// without counting.
Row measure(Peer& peer, const Polygon& polygon) {
  Row row;
  bool ok = false;
  {
    HeapPeak heap;
    row.seconds = seconds_of(peer, polygon, ok);
    row.heap_bytes = heap.bytes();
  }
  row.spent = row.seconds;
  row.pool_bytes = peer.pool_bytes();
  if (ok) {
    row.triangles = peer.triangles();
    row.covered = peer.covered_area(polygon);
  }
  const int repeats = repeats_after(row.seconds);
  for (int i = 0; ok && i < repeats; ++i) {
    const double again = seconds_of(peer, polygon, ok);
    row.spent += again;
    row.seconds = std::min(row.seconds, again);
  }
  row.status = ok ? "ok" : "failed";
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

int run(const Options& options) {
  std::ifstream in(options.data);
  if (!in) throw std::runtime_error("cannot read " + options.data);
  const std::vector<Polygon> polygons = read_polygons(in);
  auto peers = make_peers({host::find_module(options.executable, options.module)}, options.library);
  if (peers.empty()) throw std::runtime_error("library not compiled in: " + options.library);
  Peer& peer = *peers.front();

  std::vector<size_t> order(polygons.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return vertices(polygons[a]) < vertices(polygons[b]);
  });

  std::ofstream out(options.out);
  out << "index,vertices,rings,status,seconds,triangles,covered,area,"
         "heap_bytes,pool_bytes,budget_left\n";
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
    if (predicted > left) {
      row = Row{.status = "skipped", .seconds = predicted};
      ++skipped;
    } else {
      row = measure_guarded(peer, polygon);
      spent += row.spent;
      if (row.status == "ok") growth.add(n, row.seconds);
    }
    out << index << ',' << vertices(polygon) << ',' << polygon.counts.size() << ',' << row.status
        << ',' << row.seconds << ',' << row.triangles << ',' << row.covered << ','
        << polygon_area(polygon) << ',' << row.heap_bytes << ',' << row.pool_bytes << ',' << left
        << '\n'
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
