// The indexed pass against the literal one on seeded random polygons: same
// code, count, records in list order and pool allocations, unhindered and
// with the pool failing part-way. The indexed pass is forced, so it runs on
// polygons far below the size at which it would be chosen. On a difference
// the seed and the polygon are printed.
//
// POLYTESS_DIFFERENTIAL_SHARE (a percentage; 100 by default, 25 in the
// sanitizer build) scales the number of polygons.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "differential/differential_harness.h"

namespace {

using polytess::differential::describe;
using polytess::differential::families;
using polytess::differential::PassPair;
using polytess::differential::Polygon;
using polytess::differential::Random;

// The sanitizer build runs a quarter of the polygons by default, to stay
// within a minute on a small CI machine; the release build runs them all.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kDefaultShare = 25;
#else
constexpr long kDefaultShare = 100;
#endif

uint64_t scaled(uint64_t count) {
  const char* share = std::getenv("POLYTESS_DIFFERENTIAL_SHARE");
  const long percent = share != nullptr ? std::strtol(share, nullptr, 10) : kDefaultShare;
  if (percent <= 0) return 1;
  return std::max<uint64_t>(1, count * static_cast<uint64_t>(percent) / 100);
}

struct Batch {
  size_t family;  // index into families()
  uint64_t first_seed;
  uint64_t polygons;
  int max_points;
};

void PrintTo(const Batch& b, std::ostream* out) {
  *out << families()[b.family].name << ", seeds " << b.first_seed << " to "
       << b.first_seed + b.polygons - 1 << ", up to " << b.max_points << " points";
}

std::string batch_name(const testing::TestParamInfo<Batch>& info) {
  return std::string(families()[info.param.family].name) + "_" +
         std::to_string(info.param.max_points) + "pt_from_" + std::to_string(info.param.first_seed);
}

// Small polygons, many of them: 4 batches of 3,200 per family, 102,400 in all.
std::vector<Batch> small_batches() {
  std::vector<Batch> batches;
  for (size_t f = 0; f < families().size(); ++f) {
    for (uint64_t b = 0; b < 4; ++b) batches.push_back({f, 1000000 * (f + 1) + b * 3200, 3200, 24});
  }
  return batches;
}

// Fewer, larger polygons, where the indices hold more than a few entries.
std::vector<Batch> larger_batches() {
  std::vector<Batch> batches;
  for (size_t f = 0; f < families().size(); ++f)
    batches.push_back({f, 77000000 * (f + 1), 100, 160});
  return batches;
}

class DifferentialBatch : public testing::TestWithParam<Batch> {};

TEST_P(DifferentialBatch, IndexedPassMatchesLiteralPass) {
  const Batch& batch = GetParam();
  PassPair passes;
  const uint64_t polygons = scaled(batch.polygons);
  for (uint64_t k = 0; k < polygons; ++k) {
    const uint64_t seed = batch.first_seed + k;
    Random r(seed);
    const Polygon p = families()[batch.family].make(r, batch.max_points);
    // The pool fails part-way on every eighth polygon.
    const std::string difference = passes.compare(p, k % 8 == 0);
    ASSERT_TRUE(difference.empty()) << families()[batch.family].name << " seed " << seed << "\n"
                                    << describe(p) << "\n"
                                    << difference;
  }
  // The comparison means something only if the indexed pass did run, and
  // took over from the small pass part-way (on some polygon of a batch: on
  // one polygon the small pass may read its vertex list again before the
  // handover's step, and then keeps the sweep).
  EXPECT_GT(passes.indexed_runs(), 0u);
  if (polygons > 1) {
    EXPECT_GT(passes.taken_over(), 0u);
  }
}

// Polygons on which the passes once parted, found by the large batch.
std::vector<Batch> regressions() {
  auto family = [](const char* name) {
    for (size_t f = 0; f < families().size(); ++f) {
      if (std::string(families()[f].name) == name) return f;
    }
    return families().size();
  };
  // A vertex cut out of the list came back into it when the head moved to
  // a stale link, and the grid still took it for one it held.
  // Of the small polygons' pass: a remembered vertex of count 0, which the
  // containment walk passes over, refused a candidate here when trusted.
  return {{family("random_star"), 5100128, 1, 400},
          {family("beyond_single_precision"), 5100129, 1, 400},
          {family("random_walk"), 9226486, 1, 149},
          // And one found inside a candidate, then unlinked: a remembered
          // vertex must be listed to be asked.
          {family("shared_sides"), 9100564, 1, 149}};
}

INSTANTIATE_TEST_SUITE_P(Small, DifferentialBatch, testing::ValuesIn(small_batches()), batch_name);
INSTANTIATE_TEST_SUITE_P(Regressions, DifferentialBatch, testing::ValuesIn(regressions()),
                         batch_name);
INSTANTIATE_TEST_SUITE_P(Larger, DifferentialBatch, testing::ValuesIn(larger_batches()),
                         batch_name);

// Inputs the indices do not mirror: the indexed pass must leave them to the
// literal one, with the same results.
struct FixedCase {
  const char* name;
  Polygon polygon;
  bool indexed_runs;
};

void PrintTo(const FixedCase& c, std::ostream* out) { *out << c.name; }

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A triangle beside a cluster of triangular holes between points on a line
// and points above it, 29 positions in all, no upright side shared: the
// scanline of the triangle's own apex crosses 168 live edges of the cluster
// left of it, more than the crossing scratch of the small polygons' pass
// holds where it walks the lists themselves, and their parity decides.
Polygon triangle_beside_many_edges() {
  Polygon p;
  polytess::differential::add_contour(p, {{100, -1}, {104, -1}, {102, 9}});
  for (int k = 0; k <= 10; k += 2) {
    for (int m = 0; m < 14; ++m) {
      polytess::differential::add_contour(
          p, {{static_cast<double>(k), 0}, {m + 0.5, 10}, {static_cast<double>(k + 1), 0}});
    }
  }
  return p;
}

// A square whose top is a row of corners a last bit above or below 1 (and
// at 1 between them): a triangle of three neighbours has two corners at one
// height and the third a last bit off, and its scanline, halfway across
// the larger gap, rounds onto the middle corner's height. Then no side
// crosses it strictly. `corners` corners from right to left, enough for
// the small polygons' pass to mirror the lists at the larger size.
Polygon top_a_last_bit_off(int corners) {
  const double above = std::nextafter(1.0, 2.0);
  const double below = std::nextafter(1.0, 0.0);
  const double heights[] = {1, above, 1, below};
  std::vector<_point2d> ring{{0, 0}, {static_cast<double>(corners - 1), 0}};
  for (int k = corners - 1; k >= 0; --k) ring.push_back({static_cast<double>(k), heights[k % 4]});
  Polygon p;
  polytess::differential::add_contour(p, ring);
  return p;
}

std::vector<FixedCase> fixed_cases() {
  return {
      {"triangle", {{{0, 0}, {4, 0}, {2, 3}}, {3}}, true},
      {"pentagon", {{{0, 0}, {4, 0}, {5, 3}, {2, 5}, {-1, 3}}, {5}}, true},
      {"square_with_hole",
       {{{0, 0}, {8, 0}, {8, 8}, {0, 8}, {3, 3}, {3, 5}, {5, 5}, {5, 3}}, {4, 4}},
       true},
      {"nan_x", {{{0, 0}, {4, 0}, {kNaN, 2}, {2, 5}, {-1, 3}}, {5}}, false},
      {"nan_y", {{{0, 0}, {4, 0}, {3, kNaN}, {2, 5}, {-1, 3}}, {5}}, false},
      {"infinite_x", {{{0, 0}, {4, 0}, {kInf, 2}, {2, 5}, {-1, 3}}, {5}}, false},
      {"infinite_y", {{{0, 0}, {4, 0}, {3, -kInf}, {2, 5}, {-1, 3}}, {5}}, false},
      {"enormous", {{{0, 0}, {4e200, 0}, {5e200, 3e200}, {2, 5e200}, {-1e200, 3}}, {5}}, false},
      {"beyond_single", {{{0, 0}, {4e39, 0}, {5e39, 3e39}, {2, 5e39}, {-1e39, 3}}, {5}}, false},
      // Products of such differences underflow, beyond the rounding bound
      // the indices rest on.
      {"tiny", {{{0, 0}, {4e-130, 0}, {5e-130, 3e-130}, {2e-130, 5e-130}, {-1e-130, 3e-130}}, {5}},
       false},
      {"tiny_beside_zero", {{{0, 0}, {4, 0}, {4, 3}, {1e-300, 3}}, {4}}, false},
      {"all_one_point", {{{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}, {5}}, true},
      {"one_line", {{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}, {5}}, true},
      {"triangle_beside_many_edges", triangle_beside_many_edges(), true},
      {"top_a_last_bit_off", top_a_last_bit_off(9), true},
      {"top_a_last_bit_off_mirrored", top_a_last_bit_off(70), true},
  };
}

class DifferentialFixed : public testing::TestWithParam<FixedCase> {};

TEST_P(DifferentialFixed, SameResultsAndTheExpectedPass) {
  const FixedCase& c = GetParam();
  PassPair passes;
  const std::string difference = passes.compare(c.polygon);
  EXPECT_TRUE(difference.empty()) << describe(c.polygon) << "\n" << difference;
  EXPECT_EQ(passes.indexed_runs() > 0, c.indexed_runs);
}

INSTANTIATE_TEST_SUITE_P(Cases, DifferentialFixed, testing::ValuesIn(fixed_cases()),
                         [](const testing::TestParamInfo<FixedCase>& info) {
                           return std::string(info.param.name);
                         });

// The module's own choice at sizes the small tests do not reach: the small
// polygons' pass keeps a narrow front whatever the size and hands a wide
// one over to the indexed pass, with the indexed pass's results (which the
// batches above hold to the literal pass's).
struct ChoiceCase {
  const char* name;
  Polygon polygon;
  bool taken_over;  // by the indexed pass; else the small pass sweeps it whole
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

constexpr double kTau = 6.283185307179586;

// Points on a circle, their radii from `radius`.
template <typename Radius>
Polygon around_circle(int n, Radius radius) {
  std::vector<_point2d> ring;
  for (int k = 0; k < n; ++k) {
    const double r = radius(k);
    ring.push_back({r * std::cos(kTau * k / n), r * std::sin(kTau * k / n)});
  }
  Polygon p;
  polytess::differential::add_contour(p, ring);
  return p;
}

// A comb of `teeth` upright teeth on a horizontal back: 4 points a tooth.
Polygon comb(int teeth) {
  std::vector<_point2d> ring;
  for (int k = 0; k < teeth; ++k) {
    const double x = 2.0 * k;
    ring.push_back({x, 0});
    ring.push_back({x, 10});
    ring.push_back({x + 1, 10});
    ring.push_back({x + 1, 1});
  }
  ring.push_back({2.0 * teeth, 1});
  ring.push_back({2.0 * teeth, -1});
  ring.push_back({0, -1});
  Polygon p;
  polytess::differential::add_contour(p, ring);
  return p;
}

std::vector<ChoiceCase> choice_cases() {
  Random random(4100);
  std::vector<double> radii(3000);
  for (double& r : radii) r = random.in(0.5, 1.0);
  return {
      {"regular_5000_gon", around_circle(5000, [](int) { return 1.0; }), false},
      {"regular_12000_gon", around_circle(12000, [](int) { return 1.0; }), false},
      {"comb_of_500_teeth", comb(500), true},
      {"random_star_3000", around_circle(3000, [&](int k) { return radii[static_cast<size_t>(k)]; }),
       true},
  };
}

class AutomaticChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(AutomaticChoice, HandsOverOnlyAWideFront) {
  const ChoiceCase& c = GetParam();
  polytess::differential::ForcedTesselator indexed("indexed");
  polytess::differential::ForcedTesselator automatic("automatic");
  const auto expected = indexed.run(c.polygon, 0);
  ASSERT_EQ(expected.code, K5_OK);
  EXPECT_TRUE(automatic.run(c.polygon, 0) == expected);
  // The indexed pass examined no base edge, or took the sweep over.
  const PassCounters* counters = PassInspector::counters(automatic.object());
  const bool indexed_swept = counters != nullptr && counters->edges != 0;
  EXPECT_EQ(indexed_swept, c.taken_over);
  if (indexed_swept) {
    EXPECT_NE(counters->took_over, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, AutomaticChoice, testing::ValuesIn(choice_cases()),
                         [](const testing::TestParamInfo<ChoiceCase>& info) {
                           return std::string(info.param.name);
                         });

// A contour of a map's size loaded by index on an object that loaded
// another polygon before: the array by index must hold this call's records
// only (the earlier star's wide front is handed over to the indexed pass,
// whose unlinkings leave records in the array), and a point repeated under
// another index must be merged with the record listed at its position.
// The indexed pass loads with the sorted guide, not by index.
TEST(LoadingByIndex, KeepsNoRecordOfAnEarlierCall) {
  Random random(4200);
  std::vector<double> radii(1500);
  for (double& r : radii) r = random.in(0.5, 1.0);
  const auto radius = [&](int k) { return radii[static_cast<size_t>(k)]; };
  const Polygon earlier = around_circle(600, radius);
  Polygon star = around_circle(1500, radius);
  star.points.insert(star.points.begin() + 700, star.points[700]);
  ++star.counts[0];
  polytess::differential::ForcedTesselator indexed("indexed");
  polytess::differential::ForcedTesselator automatic("automatic");
  ASSERT_TRUE(automatic.run(earlier, 0) == indexed.run(earlier, 0));
  const auto expected = indexed.run(star, 0);
  ASSERT_EQ(expected.code, K5_OK);
  EXPECT_TRUE(automatic.run(star, 0) == expected);
}

}  // namespace
