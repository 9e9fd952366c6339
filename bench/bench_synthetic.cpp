// The synthetic families for one library: every family at every size of its
// sweep, each cell timed as bench/timing.h says, a CSV row a cell. A size
// whose one call is predicted, from the smaller sizes, to take longer than
// --cap seconds is not run but written as skipped. With --hard, one hard
// shape instead: a row after each of at most two calls, so that a run cut
// off by a time limit keeps the call it finished.
//
//   bench_synthetic --library=NAME --out=CSV [--cap=SECONDS] [--module=PATH]
//   bench_synthetic --library=NAME --out=CSV --hard=SHAPE [--module=PATH]
//   bench_synthetic --list-libraries     the libraries compiled in, one a line
//   bench_synthetic --list-hard          the hard shapes, one a line
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bench/growth.h"
#include "bench/heap_counter.h"
#include "bench/peer.h"
#include "bench/synthetic.h"
#include "bench/timing.h"
#include "host/loader.h"

namespace polytess::bench {

namespace {

struct Options {
  std::string library;
  std::string module;
  std::string out;
  std::string hard;
  std::string executable;
  double cap = 10;
  bool list_libraries = false;
  bool list_hard = false;
};

Options parse(int argc, char** argv) {
  Options options;
  options.executable = argv[0];
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&](const std::string& flag) { return arg.substr(flag.size()); };
    if (arg.starts_with("--library=")) {
      options.library = value("--library=");
    } else if (arg.starts_with("--module=")) {
      options.module = value("--module=");
    } else if (arg.starts_with("--out=")) {
      options.out = value("--out=");
    } else if (arg.starts_with("--hard=")) {
      options.hard = value("--hard=");
    } else if (arg.starts_with("--cap=")) {
      options.cap = std::stod(value("--cap="));
    } else if (arg == "--list-libraries") {
      options.list_libraries = true;
    } else if (arg == "--list-hard") {
      options.list_hard = true;
    } else {
      throw std::invalid_argument("unknown argument " + arg);
    }
  }
  if (!options.list_libraries && !options.list_hard && (options.library.empty() || options.out.empty())) {
    throw std::invalid_argument(
        "usage: bench_synthetic --library=NAME --out=CSV [--cap=S | --hard=SHAPE] [--module=PATH]");
  }
  return options;
}

std::string over_cap_message(double predicted, double cap) {
  std::ostringstream message;
  message.precision(3);
  message << "skipped: one call predicted to take " << predicted << " s, over the cap of " << cap
          << " s";
  return message.str();
}

// |covered - area| / area; the covered area itself when the polygon has none.
double deviation(const Peer& peer, const Polygon& polygon) {
  const double area = polygon_area(polygon);
  const double covered = peer.covered_area(polygon);
  return area > 0 ? std::abs(covered - area) / area : covered;
}

constexpr const char* kHeader =
    "family,n,vertices,status,seconds,triangles,deviation,heap_bytes,allocations,pool_bytes,message\n";

// One row: the cell's figures after a successful timing, else its status.
void write_row(std::ostream& out, std::string_view family, unsigned int n, const Polygon& polygon,
               const Peer& peer, const Timing& timing) {
  out << family << ',' << n << ',' << polygon.points.size() << ',';
  if (timing.ok) {
    out << "ok," << timing.seconds << ',' << peer.triangles() << ',' << deviation(peer, polygon)
        << ',' << timing.heap_bytes << ','
        << (timing.steady ? std::to_string(timing.allocations) : "") << ',' << peer.pool_bytes() << ",\n";
  } else {
    out << "failed,0,0,0,0,0,0,failed: the library reported a failure\n";
  }
  out << std::flush;
}

// Every family at every size, smallest first within a family.
void run_sweep(Peer& peer, double cap, std::ostream& out) {
  for (const Family& family : families()) {
    Growth growth;
    for (unsigned int n : sweep_sizes(family)) {
      const Polygon polygon = family.make(n);
      const double vertices = static_cast<double>(polygon.points.size());
      const double predicted = growth.predict(vertices);
      if (predicted > cap) {
        out << family.name << ',' << n << ',' << polygon.points.size() << ",skipped," << predicted
            << ",0,0,0,0,0," << over_cap_message(predicted, cap) << '\n'
            << std::flush;
        continue;
      }
      peer.prepare(polygon);
      Timing timing;
      try {
        timing = time_call([&] { return peer.tesselate(polygon); });
      } catch (const std::exception&) {
        timing.ok = false;
      }
      write_row(out, family.name, n, polygon, peer, timing);
      if (timing.ok) growth.add(vertices, timing.seconds);
      std::cout << peer.name() << ' ' << family.name << '/' << n << ": " << timing.seconds << " s\n";
    }
  }
}

// One hard shape: a call, then a warm one when the first was short enough
// that being cold may have shown; a row after each.
void run_hard(Peer& peer, const HardShape& shape, std::ostream& out) {
  const Polygon polygon = shape.make();
  peer.prepare(polygon);
  for (int call = 0; call < 2; ++call) {
    Timing timing;
    {
      HeapPeak heap;
      const auto start = Clock::now();
      try {
        timing.ok = peer.tesselate(polygon);
      } catch (const std::exception&) {
        timing.ok = false;
      }
      timing.seconds = seconds_since(start);
      timing.heap_bytes = heap.bytes();
      timing.allocations = heap.allocations();
    }
    write_row(out, shape.name, call + 1, polygon, peer, timing);
    if (!timing.ok || timing.seconds >= 1) return;
  }
}

const HardShape& find_hard(const std::string& name) {
  for (const HardShape& shape : hard_shapes()) {
    if (shape.name == name) return shape;
  }
  throw std::invalid_argument("no hard shape named " + name);
}

int run(const Options& options) {
  if (options.list_libraries) {
    for (const auto& name : peer_names()) std::cout << name << '\n';
    return 0;
  }
  if (options.list_hard) {
    for (const HardShape& shape : hard_shapes()) std::cout << shape.name << '\n';
    return 0;
  }
  auto peers = make_peers({host::find_module(options.executable, options.module)}, options.library);
  if (peers.empty()) throw std::runtime_error("library not compiled in: " + options.library);
  std::ofstream out(options.out);
  if (!out) throw std::runtime_error("cannot write " + options.out);
  out.precision(17);
  out << kHeader;
  if (options.hard.empty()) {
    run_sweep(*peers.front(), options.cap, out);
  } else {
    run_hard(*peers.front(), find_hard(options.hard), out);
  }
  return 0;
}

}  // namespace

}  // namespace polytess::bench

int main(int argc, char** argv) {
  try {
    return polytess::bench::run(polytess::bench::parse(argc, argv));
  } catch (const std::exception& e) {
    std::cerr << "bench_synthetic: " << e.what() << '\n';
    return 1;
  }
}
