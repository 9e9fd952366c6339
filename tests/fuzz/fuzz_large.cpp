// Fuzzes Tesselate on large polygons through the host layer. The bytes do
// not hold the points: they choose a generator, its size (from 3 points up
// to the family's largest, 20,000 for map-like outlines, about evenly over
// the orders of magnitude), its parameters, a seed, and where the
// coordinates lie (near 1, on a half-unit grid near 2^24, or scaled by a
// power of two to near 2^100). The object that takes the indexed pass must
// succeed with a sound list whose triangles keep the invariants below; as
// far as the literal pass finishes in a few seconds, the object that takes
// it must give the same triangles in the same order from the same pool
// allocations.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/loader.h"
#include "tests/fuzz/large_polygons.h"
#include "tests/reliability/hostile_shapes.h"
#include "tests/reliability/passes.h"
#include "tests/reliability/polygons.h"

namespace {

using polytess::host::HostApi;
using polytess::host::Module;
using polytess::host::Tesselator;
using polytess::host::Triangle;
using polytess::reliability::Polygon;
using polytess::testing::Draw;

// Per family: the most points made, and the most for which the literal pass
// runs too. Both keep one input within seconds in the sanitizer build: on
// ties and slivers both passes slow down long before 20,000 points.
struct Family {
  int max_points;
  size_t literal_up_to;
};
constexpr Family kFamilies[] = {
    {20000, 3000},  // coastline with lakes
    {1200, 300},    // staircase on the integer grid
    {2000, 300},    // thin band
    {1000, 400},    // flat sliver
    {6000, 600},    // square with triangular holes
    {12000, 1500},  // square grid ring with a rectangular hole
    {6000, 3000},   // random star with holes
};
constexpr int kFamilyCount = static_cast<int>(std::size(kFamilies));

struct Harness {
  // POLYTESS_FUZZ_LARGE_POINTS, when set, skips the inputs whose polygon is
  // larger, for short runs: one of 20,000 points can take minutes. The
  // bytes mean the same polygon either way.
  size_t largest = largest_from_environment();
  HostApi host;
  Module module{POLYTESS_MODULE_PATH, host};
  std::unique_ptr<Tesselator> literal = taking("literal");
  std::unique_ptr<Tesselator> indexed = taking("indexed");

  static size_t largest_from_environment() {
    const char* value = std::getenv("POLYTESS_FUZZ_LARGE_POINTS");
    return value != nullptr ? std::strtoull(value, nullptr, 10) : SIZE_MAX;
  }

  // An object of the pass whose pool, made by a first call, records sizes.
  std::unique_ptr<Tesselator> taking(const char* pass) {
    auto tess = polytess::reliability::tesselator_taking(module, pass);
    const Polygon triangle = polytess::reliability::ring({{0, 0}, {1, 0}, {0, 1}});
    tess->tesselate(triangle.points, triangle.counts);
    tess->pool()->record_sizes(true);
    return tess;
  }
};
Harness* harness = nullptr;

// What the bytes chose, printed with a fault: enough to make the polygon again.
struct Choice {
  int family = 0;
  int size = 0;
  int parameter = 0;
  uint64_t seed = 0;
  int place = 0;
  int exponent = 0;
  bool outer_ccw = true;
};

std::string describe(const Choice& c) {
  return "family " + std::to_string(c.family) + ", size " + std::to_string(c.size) +
         ", parameter " + std::to_string(c.parameter) + ", seed " + std::to_string(c.seed) +
         ", place " + std::to_string(c.place) + ", exponent " + std::to_string(c.exponent) +
         (c.outer_ccw ? ", counter-clockwise" : ", clockwise");
}

[[noreturn]] void fault(const Choice& c, const Polygon& p, const std::string& why) {
  std::fprintf(stderr, "fault: %s\n%s; %zu points, %zu contours\n", why.c_str(),
               describe(c).c_str(), p.points.size(), p.counts.size());
  std::abort();
}

// The generator's polygon near the origin, of about the chosen size.
Polygon generate(const Choice& c) {
  Draw draw(c.seed);
  const int n = c.size;
  switch (c.family) {
    case 0:
      return polytess::fuzz::coastline_with_lakes(draw, n, c.parameter % (n / 8 + 1), c.outer_ccw);
    case 1:
      return polytess::fuzz::staircase_with_holes(draw, n, 1 + c.parameter % 64,
                                                  c.parameter % 3 != 0, c.outer_ccw);
    case 2:
      return polytess::fuzz::thin_band(draw, n, 1 + n / 16.0, std::ldexp(1, -10 - c.parameter % 50),
                                       c.outer_ccw);
    case 3:
      return polytess::reliability::flat_sliver(std::max(n, 4));
    case 4:
      return polytess::reliability::square_with_holes(std::max(1, (n - 4) / 3));
    case 5:
      return polytess::testing::random_grid_with_hole(c.seed, std::max(3, n / 6));
    case 6:
      return polytess::testing::random_star_with_holes(c.seed, std::max(3, n), c.parameter % 4,
                                                       3 + c.parameter % 8);
  }
  std::abort();  // no such family
}

// Moves the polygon to where the choice puts it: a half-unit grid near 2^24
// (single precision falls between its points), or scaled by a power of two
// so that its largest coordinate lies near 2^100, where the indexed pass's
// guard lies; past it the literal pass runs on both objects.
void place(const Choice& c, Polygon& p) {
  if (c.place == 1) {
    const double scale = std::ldexp(1, c.exponent % 13);
    for (_point2d& q : p.points) {
      q.x = 0x1p24 + std::round(q.x * scale * 2) / 2;
      q.y = 0x1p24 + std::round(q.y * scale * 2) / 2;
    }
  } else if (c.place == 2) {
    double largest = 0;
    for (const _point2d& q : p.points) largest = std::max({largest, std::fabs(q.x), std::fabs(q.y)});
    int e = 0;
    std::frexp(largest, &e);  // largest < 2^e
    const int beyond = c.exponent % 4 - 2;  // -2 to 1
    const bool literal_can_finish = p.points.size() <= kFamilies[c.family].literal_up_to;
    const double scale = std::ldexp(1, 100 - e + (literal_can_finish ? beyond : std::min(beyond, 0)));
    for (_point2d& q : p.points) q = {q.x * scale, q.y * scale};
  }
}

Choice decode(FuzzedDataProvider& in) {
  Choice c;
  c.family = in.ConsumeIntegralInRange(0, kFamilyCount - 1);
  const double u = in.ConsumeIntegral<uint16_t>() / 65535.0;
  c.size = static_cast<int>(3 * std::pow(kFamilies[c.family].max_points / 3.0, u));
  c.parameter = in.ConsumeIntegralInRange(0, 1 << 16);
  c.place = in.ConsumeIntegralInRange(0, 2);
  c.exponent = in.ConsumeIntegralInRange(0, 255);
  c.outer_ccw = in.ConsumeBool();
  c.seed = in.ConsumeIntegral<uint64_t>();
  return c;
}

struct Outcome {
  int code = 0;
  std::vector<Triangle> triangles;
  std::vector<size_t> sizes;  // the pool's allocations, in order
};

Outcome tesselate(Tesselator& tess, const Choice& c, const Polygon& p) {
  unsigned int count = 0;
  k5_TRIANGLE* head = nullptr;
  tess.pool()->clear_recorded();
  const int code = tess.tesselate_raw(p.points.data(), p.counts.data(), p.holes(), &count, &head);
  if (code != K5_OK) fault(c, p, "result code " + std::to_string(code));
  const std::string why = polytess::reliability::list_fault(head, count, p.points.size());
  if (!why.empty()) fault(c, p, why);
  return {code, polytess::host::copy_triangles(head, count), tess.pool()->recorded_sizes()};
}

// Twice the signed area, or 0 when rounding could have given it either sign:
// the terms are summed with an error far below 10^-6 of their magnitudes.
double certain_area(const Polygon& p) {
  const size_t n = p.counts[0];
  double sum = 0;
  double magnitude = 0;
  for (size_t i = 0; i < n; ++i) {
    const _point2d& a = p.points[i];
    const _point2d& b = p.points[(i + 1) % n];
    sum += a.x * b.y - b.x * a.y;
    magnitude += std::fabs(a.x * b.y) + std::fabs(b.x * a.y);
  }
  return std::fabs(sum) > 1e-6 * magnitude ? sum : 0;
}

// The sign of the triangle's determinant, or 0 when it is too small for the
// sign to be sure in any order of the corners: the computed determinant is
// off by less than 2^-49 of the largest difference squared.
int certain_turn(const Polygon& p, const Triangle& t) {
  const _point2d& a = p.points[static_cast<size_t>(t.a)];
  const _point2d& b = p.points[static_cast<size_t>(t.b)];
  const _point2d& c = p.points[static_cast<size_t>(t.c)];
  const double d = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  const double m = std::max({std::fabs(b.x - a.x), std::fabs(c.x - a.x), std::fabs(c.x - b.x),
                             std::fabs(b.y - a.y), std::fabs(c.y - a.y), std::fabs(c.y - b.y)});
  if (!(std::fabs(d) > 0x1p-46 * m * m)) return 0;
  return d > 0 ? 1 : -1;
}

// The fan over the outer contour, which is recorded without turning.
bool is_fan(const Polygon& p, const std::vector<Triangle>& triangles) {
  if (triangles.size() + 2 != p.counts[0]) return false;
  return std::all_of(triangles.begin(), triangles.end(),
                     [](const Triangle& t) { return t.a == 0 && t.c == t.b + 1; });
}

std::string name(const Triangle& t) {
  return "triangle " + std::to_string(t.a) + " " + std::to_string(t.b) + " " + std::to_string(t.c);
}

// Why the triangles break what holds of every output, or empty: no index
// triple twice, and every triangle whose turn is sure turns like the outer
// contour when that is sure (counter-clockwise for a positive area). An
// index may repeat within a triangle: points at one position share the
// vertex of the first, so a side can join a vertex to itself.
std::string output_fault(const Polygon& p, const std::vector<Triangle>& triangles) {
  std::set<std::array<int32_t, 3>> seen;
  for (const Triangle& t : triangles) {
    std::array<int32_t, 3> key{t.a, t.b, t.c};
    std::sort(key.begin(), key.end());
    if (!seen.insert(key).second) return name(t) + " twice";
  }
  if (is_fan(p, triangles)) return "";
  const double area = certain_area(p);
  if (area == 0) return "";
  const int outer = area > 0 ? 1 : -1;
  for (const Triangle& t : triangles) {
    if (certain_turn(p, t) == -outer) return name(t) + " turns against the outer contour";
  }
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new Harness;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const Choice c = decode(in);
  Polygon p = generate(c);
  if (p.points.size() > harness->largest) return 0;
  place(c, p);

  const Outcome indexed = tesselate(*harness->indexed, c, p);
  const std::string why = output_fault(p, indexed.triangles);
  if (!why.empty()) fault(c, p, why);
  if (p.points.size() > kFamilies[c.family].literal_up_to) return 0;
  const Outcome literal = tesselate(*harness->literal, c, p);
  if (literal.triangles != indexed.triangles) fault(c, p, "the two passes disagree");
  if (literal.sizes != indexed.sizes) fault(c, p, "the pool allocations differ");
  return 0;
}
