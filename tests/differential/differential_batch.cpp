// The differential comparison of the two passes as a program, for batches
// larger than CI runs: every family, or one, over a range of seeds.
//
//   differential_batch [--family NAME] [--first-seed S] [--count N]
//                      [--max-points P] [--exhaust-every K]
//
// Prints the seed and the polygon of the first difference and exits 1; on
// agreement prints what the indexed pass did and exits 0.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "differential/differential_harness.h"

namespace {

using namespace polytess::differential;

struct Options {
  std::string family;  // empty: all
  uint64_t first_seed = 1;
  uint64_t count = 10000;
  int max_points = 200;
  uint64_t exhaust_every = 8;  // 0: never
};

bool parse(int argc, char** argv, Options& o) {
  for (int k = 1; k + 1 < argc; k += 2) {
    const std::string flag = argv[k];
    const char* value = argv[k + 1];
    if (flag == "--family") {
      o.family = value;
    } else if (flag == "--first-seed") {
      o.first_seed = std::strtoull(value, nullptr, 10);
    } else if (flag == "--count") {
      o.count = std::strtoull(value, nullptr, 10);
    } else if (flag == "--max-points") {
      o.max_points = std::atoi(value);
    } else if (flag == "--exhaust-every") {
      o.exhaust_every = std::strtoull(value, nullptr, 10);
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && o.max_points >= 3;
}

// Compares one family over the seed range; false on the first difference.
bool run_family(const NamedFamily& family, const Options& o) {
  PassPair passes;
  for (uint64_t k = 0; k < o.count; ++k) {
    const uint64_t seed = o.first_seed + k;
    Random r(seed);
    const Polygon p = family.make(r, o.max_points);
    const bool exhaust = o.exhaust_every != 0 && k % o.exhaust_every == 0;
    const std::string difference = passes.compare(p, exhaust);
    if (!difference.empty()) {
      std::printf("DIFFERENCE in %s, seed %llu\n%s\n%s\n", family.name,
                  static_cast<unsigned long long>(seed), describe(p).c_str(), difference.c_str());
      return false;
    }
  }
  const PassCounters& c = passes.totals();
  std::printf(
      "%-24s %llu polygons agree; indexed ran on %llu (handed over %llu), took over from the "
      "small pass on %llu; %.1f candidates per base edge, %.0f%% refused by a witness\n",
      family.name, static_cast<unsigned long long>(o.count),
      static_cast<unsigned long long>(passes.indexed_runs()),
      static_cast<unsigned long long>(passes.handovers()),
      static_cast<unsigned long long>(passes.taken_over()),
      c.edges ? static_cast<double>(c.candidates) / c.edges : 0.0,
      c.candidates ? 100.0 * c.witness_hits / c.candidates : 0.0);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: %s [--family NAME] [--first-seed S] [--count N] [--max-points P] "
                 "[--exhaust-every K]\n",
                 argv[0]);
    return 2;
  }
  bool agree = true;
  bool found = false;
  for (const NamedFamily& family : families()) {
    if (!o.family.empty() && o.family != family.name) continue;
    found = true;
    agree = run_family(family, o) && agree;
  }
  if (!found) {
    std::fprintf(stderr, "no family %s\n", o.family.c_str());
    return 2;
  }
  return agree ? 0 : 1;
}
