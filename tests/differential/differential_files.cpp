// The differential comparison of the passes on real polygons: every line of
// ring-array files (one JSON array of rings a line, as the benchmarks' data
// sets are), the indexed pass, the small polygons' pass, the small pass
// handing over to the indexed one part-way and the module's own choice
// (which hands a wide front over where its walks show one), each against
// the literal one, with what the indexed pass did on each.
//
//   differential_files [--literal-up-to N] [--exhaust] [--each] FILE...
//
// --literal-up-to: polygons with more vertices run the indexed pass and the
//                  module's own choice alone, compared with each other (the
//                  literal pass would take minutes, and so might the small
//                  polygons' pass forced without its handover); default 3000.
// --exhaust:       also compare with the pool failing part-way.
// --each:          one line per polygon: vertices, times, candidates.
//
// Prints the file, the line and the polygon of the first difference and
// exits 1; exits 2 on a file it cannot read.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cli/readers.h"
#include "differential/differential_harness.h"

namespace {

using namespace polytess::differential;
using Clock = std::chrono::steady_clock;

struct Options {
  size_t literal_up_to = 3000;
  bool exhaust = false;
  bool each = false;
  std::vector<std::string> files;
};

bool parse(int argc, char** argv, Options& o) {
  for (int k = 1; k < argc; ++k) {
    const std::string flag = argv[k];
    if (flag == "--literal-up-to" && k + 1 < argc) {
      o.literal_up_to = std::strtoull(argv[++k], nullptr, 10);
    } else if (flag == "--exhaust") {
      o.exhaust = true;
    } else if (flag == "--each") {
      o.each = true;
    } else if (flag.rfind("--", 0) == 0) {
      return false;
    } else {
      o.files.push_back(flag);
    }
  }
  return !o.files.empty();
}

Polygon from_rings(const polytess::cli::Polygon& read) {
  Polygon p;
  for (const polytess::cli::Ring& ring : read.rings) {
    p.points.insert(p.points.end(), ring.begin(), ring.end());
    p.counts.push_back(static_cast<unsigned int>(ring.size()));
  }
  return p;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Totals {
  uint64_t compared = 0;
  uint64_t indexed_only = 0;
  double literal_seconds = 0;
  double indexed_seconds = 0;  // on the polygons compared
  PassCounters counters;
};

void add(PassCounters& to, const PassCounters& c) {
  to.edges += c.edges;
  to.candidates += c.candidates;
  to.witness_hits += c.witness_hits;
  to.containment_tests += c.containment_tests;
  to.scan_tests += c.scan_tests;
  to.crossing_tests += c.crossing_tests;
}

// One polygon: false on a difference, which is printed.
bool run_polygon(const Options& o, ForcedTesselator& literal, ForcedTesselator& indexed,
                 ForcedTesselator& small, ForcedTesselator& handover,
                 ForcedTesselator& automatic, const Polygon& p, const std::string& where,
                 Totals& totals) {
  const Clock::time_point indexed_start = Clock::now();
  const Outcome got = indexed.run(p, 0);
  const double indexed_seconds = seconds_since(indexed_start);
  const PassCounters* c = PassInspector::counters(indexed.object());
  const PassCounters counters = c != nullptr ? *c : PassCounters{};
  add(totals.counters, counters);

  double literal_seconds = -1;
  if (p.points.size() <= o.literal_up_to) {
    const Clock::time_point literal_start = Clock::now();
    const Outcome expected = literal.run(p, 0);
    literal_seconds = seconds_since(literal_start);
    ++totals.compared;
    totals.literal_seconds += literal_seconds;
    totals.indexed_seconds += indexed_seconds;
    std::string difference;
    if (!(got == expected)) {
      difference = "unhindered:\n literal " + describe(expected) + "\n indexed " + describe(got);
    }
    const Outcome small_got = small.run(p, 0);
    if (difference.empty() && !(small_got == expected)) {
      difference =
          "unhindered:\n literal " + describe(expected) + "\n small " + describe(small_got);
    }
    const Outcome handover_got = handover.run(p, 0);
    if (difference.empty() && !(handover_got == expected)) {
      difference =
          "unhindered:\n literal " + describe(expected) + "\n handover " + describe(handover_got);
    }
    const Outcome automatic_got = automatic.run(p, 0);
    if (difference.empty() && !(automatic_got == expected)) {
      difference = "unhindered:\n literal " + describe(expected) + "\n automatic " +
                   describe(automatic_got);
    }
    const uint64_t total = expected.sizes.size();
    for (uint64_t k : {uint64_t{1}, total / 2 + 1, total}) {
      if (!o.exhaust || !difference.empty()) break;
      const Outcome fexpected = literal.run(p, k);
      const Outcome fgot = indexed.run(p, k);
      if (!(fgot == fexpected)) {
        difference = "failing from allocation " + std::to_string(k) + ":\n literal " +
                     describe(fexpected) + "\n indexed " + describe(fgot);
      }
      const Outcome fsmall = small.run(p, k);
      if (difference.empty() && !(fsmall == fexpected)) {
        difference = "failing from allocation " + std::to_string(k) + ":\n literal " +
                     describe(fexpected) + "\n small " + describe(fsmall);
      }
      const Outcome fhandover = handover.run(p, k);
      if (difference.empty() && !(fhandover == fexpected)) {
        difference = "failing from allocation " + std::to_string(k) + ":\n literal " +
                     describe(fexpected) + "\n handover " + describe(fhandover);
      }
    }
    if (!difference.empty()) {
      std::printf("DIFFERENCE at %s\n%s\n%s\n", where.c_str(), describe(p).c_str(),
                  difference.c_str());
      return false;
    }
  } else {
    // The module's choice sweeps any size, mostly on the small pass.
    ++totals.indexed_only;
    const Outcome automatic_got = automatic.run(p, 0);
    if (!(automatic_got == got)) {
      std::printf("DIFFERENCE at %s\n%s\nunhindered:\n indexed %s\n automatic %s\n",
                  where.c_str(), describe(p).c_str(), describe(got).c_str(),
                  describe(automatic_got).c_str());
      return false;
    }
  }
  if (o.each) {
    std::printf(
        "%s vertices %zu literal %.6f indexed %.6f edges %llu candidates %llu witness %llu "
        "blocker %llu cells %llu bands %llu duplicates %llu containment %llu scanline %llu crossing %llu flat %llu "
        "remarks %llu edge-grid %llu handed-over %llu\n",
        where.c_str(), p.points.size(), literal_seconds, indexed_seconds,
        static_cast<unsigned long long>(counters.edges),
        static_cast<unsigned long long>(counters.candidates),
        static_cast<unsigned long long>(counters.witness_hits),
        static_cast<unsigned long long>(counters.blocker_hits),
        static_cast<unsigned long long>(counters.cell_hits),
        static_cast<unsigned long long>(counters.band_runs),
        static_cast<unsigned long long>(counters.duplicates),
        static_cast<unsigned long long>(counters.containment_tests),
        static_cast<unsigned long long>(counters.scan_tests),
        static_cast<unsigned long long>(counters.crossing_tests),
        static_cast<unsigned long long>(counters.flat_runs),
        static_cast<unsigned long long>(counters.remarks),
        static_cast<unsigned long long>(counters.edge_grids),
        static_cast<unsigned long long>(counters.handovers));
  }
  return true;
}

// Every line of one file; 0 when all agree, 1 on a difference, 2 when the
// file cannot be read.
int run_file(const Options& o, const std::string& file, ForcedTesselator& literal,
             ForcedTesselator& indexed, ForcedTesselator& small, ForcedTesselator& handover,
             ForcedTesselator& automatic, Totals& totals) {
  std::ifstream in(file);
  if (!in) {
    std::fprintf(stderr, "%s: cannot be read\n", file.c_str());
    return 2;
  }
  std::string line;
  for (size_t number = 1; std::getline(in, line); ++number) {
    if (line.empty()) continue;
    const std::string where = file + ":" + std::to_string(number);
    const polytess::cli::ReadResult read = polytess::cli::read_polygons(line, where);
    if (read.has_errors() || read.polygons.size() != 1) {
      std::fprintf(stderr, "%s: not one polygon as a ring array\n", where.c_str());
      return 2;
    }
    if (!run_polygon(o, literal, indexed, small, handover, automatic,
                     from_rings(read.polygons[0]), where, totals)) {
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr, "usage: %s [--literal-up-to N] [--exhaust] [--each] FILE...\n", argv[0]);
    return 2;
  }
  ForcedTesselator literal("literal");
  ForcedTesselator indexed("indexed");
  ForcedTesselator small("small");
  ForcedTesselator handover("handover");
  ForcedTesselator automatic("automatic");
  for (const std::string& file : o.files) {
    Totals totals;
    const int status = run_file(o, file, literal, indexed, small, handover, automatic, totals);
    if (status != 0) return status;
    const PassCounters& c = totals.counters;
    std::printf(
        "%s: %llu polygons agree (literal %.3f s, indexed %.3f s on them); %llu larger ran "
        "indexed only, and the module's choice agrees with it; %.1f candidates per base edge, %.0f%% refused by a witness\n",
        file.c_str(), static_cast<unsigned long long>(totals.compared), totals.literal_seconds,
        totals.indexed_seconds, static_cast<unsigned long long>(totals.indexed_only),
        c.edges ? static_cast<double>(c.candidates) / c.edges : 0.0,
        c.candidates ? 100.0 * c.witness_hits / c.candidates : 0.0);
  }
  return 0;
}
