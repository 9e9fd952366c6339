// Google Benchmark over the synthetic families: every family at every size
// of the sweep, for the library named by --library (all compiled in when
// absent). A size whose one call is predicted, from the smaller sizes, to
// take longer than --cap seconds is not run but reported as skipped.
//
//   bench_synthetic [--library=NAME] [--cap=SECONDS] [--module=PATH] [benchmark flags]
//   bench_synthetic --list-libraries     the libraries compiled in, one a line
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "bench/growth.h"
#include "bench/heap_counter.h"
#include "bench/peer.h"
#include "bench/synthetic.h"
#include "host/loader.h"

namespace polytess::bench {

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string library;
  std::string module;
  double cap = 10;
  bool list_libraries = false;
};

// Takes our own flags out of argv, leaving the rest to Google Benchmark.
Options take_options(int& argc, char** argv) {
  Options options;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&](const std::string& flag) { return arg.substr(flag.size()); };
    if (arg.starts_with("--library=")) {
      options.library = value("--library=");
    } else if (arg.starts_with("--module=")) {
      options.module = value("--module=");
    } else if (arg.starts_with("--cap=")) {
      options.cap = std::stod(value("--cap="));
    } else if (arg == "--list-libraries") {
      options.list_libraries = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return options;
}

std::string over_cap_message(double predicted, double cap) {
  std::ostringstream message;
  message.precision(3);
  message << "skipped: one call predicted to take " << predicted << " s, over the cap of " << cap
          << " s";
  return message.str();
}

// One cell of the sweep. The first iteration of each run is also counted for
// heap memory; its overhead is a few nanoseconds an allocation.
void tesselate_cell(benchmark::State& state, Peer& peer, const Polygon& polygon, Growth& growth,
                    double cap) {
  const double vertices = static_cast<double>(polygon.points.size());
  // Google Benchmark may run a cell again with more iterations; only the
  // first run of a size is up for the cap.
  const double predicted = growth.predict(vertices);
  if (!growth.reached(vertices) && predicted > cap) {
    state.SkipWithError(over_cap_message(predicted, cap).c_str());
    return;
  }
  bool ok = true;
  bool first = true;
  uint64_t heap_bytes = 0;
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (first) {
      HeapPeak heap;
      ok = peer.tesselate(polygon);
      heap_bytes = heap.bytes();
    } else {
      ok = peer.tesselate(polygon);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
    first = false;
    if (!ok) break;
  }
  if (!ok) {
    state.SkipWithError("failed: the library reported a failure");
    return;
  }
  growth.add(vertices, total / static_cast<double>(state.iterations()));
  const double area = polygon_area(polygon);
  state.counters["vertices"] = vertices;
  state.counters["triangles"] = static_cast<double>(peer.triangles());
  state.counters["deviation"] = std::abs(peer.covered_area(polygon) - area) / area;
  state.counters["heap_bytes"] = static_cast<double>(heap_bytes);
  state.counters["pool_bytes"] = static_cast<double>(peer.pool_bytes());
}

// Registers family-major, then library, then size ascending: the order the
// runs happen in, so each size is predicted from the smaller ones.
void register_sweep(std::vector<std::unique_ptr<Peer>>& peers, double cap) {
  static std::map<std::string, Polygon> polygons;
  static std::map<std::string, Growth> growth;
  for (const Family& family : families()) {
    for (auto& peer : peers) {
      const std::string cell_group = std::string(family.name) + "/" + std::string(peer->name());
      for (unsigned int n : sweep_sizes()) {
        const std::string size = std::string(family.name) + "/" + std::to_string(n);
        if (!polygons.contains(size)) polygons[size] = family.make(n);
        const std::string name = cell_group + "/" + std::to_string(n);
        benchmark::RegisterBenchmark(name.c_str(), tesselate_cell, std::ref(*peer),
                                     std::cref(polygons[size]), std::ref(growth[cell_group]), cap)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.2);
      }
    }
  }
}

}  // namespace

}  // namespace polytess::bench

int main(int argc, char** argv) {
  using namespace polytess::bench;
  const Options options = take_options(argc, argv);
  if (options.list_libraries) {
    for (const auto& name : peer_names()) std::cout << name << '\n';
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    auto peers =
        make_peers({polytess::host::find_module(argv[0], options.module)}, options.library);
    if (peers.empty()) {
      std::cerr << "bench_synthetic: library not compiled in: " << options.library << '\n';
      return 1;
    }
    register_sweep(peers, options.cap);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  } catch (const std::exception& e) {
    std::cerr << "bench_synthetic: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
