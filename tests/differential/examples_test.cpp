// The indexed pass against the literal one on every polygon of the bundled
// examples, read with tess's readers; and the indexed pass's promise that a
// steady state takes nothing from the heap: the indices keep their memory
// from call to call. This program counts every operator new, so it stands
// apart from the other tests.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

#include "cli/readers.h"
#include "differential/differential_harness.h"

namespace {

std::atomic<uint64_t> heap_allocations{0};
std::atomic<uint64_t> heap_bytes{0};

}  // namespace

// The replacements pair malloc with free; the compiler, seeing free reach
// memory it knows from new, would warn where it inlines them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++heap_allocations;
  heap_bytes += size;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
// The module asks for its index memory without exceptions; it must come from
// the same malloc the replaced delete frees into.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++heap_allocations;
  heap_bytes += size;
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

namespace {

using polytess::differential::add_contour;
using polytess::differential::describe;
using polytess::differential::PassPair;
using polytess::differential::Polygon;
using polytess::differential::Random;

struct Example {
  std::string name;
  Polygon polygon;
};

Polygon from_rings(const polytess::cli::Polygon& read) {
  Polygon p;
  for (const polytess::cli::Ring& ring : read.rings) add_contour(p, ring);
  return p;
}

std::vector<Example> bundled_examples() {
  std::vector<Example> examples;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(POLYTESS_EXAMPLES)) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".json" && ext != ".geojson" && ext != ".wkt")) {
      continue;
    }
    std::ifstream file(entry.path());
    std::stringstream text;
    text << file.rdbuf();
    const auto read = polytess::cli::read_polygons(text.str(), entry.path().string());
    for (size_t i = 0; i < read.polygons.size(); ++i) {
      std::string name = entry.path().stem().string() + "_" + std::to_string(i);
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      examples.push_back({name, from_rings(read.polygons[i])});
    }
  }
  return examples;
}

class ExampleDifferential : public testing::TestWithParam<Example> {};

TEST_P(ExampleDifferential, IndexedPassMatchesLiteralPass) {
  PassPair passes;
  const std::string difference = passes.compare(GetParam().polygon);
  EXPECT_TRUE(difference.empty()) << GetParam().name << "\n"
                                  << describe(GetParam().polygon) << "\n"
                                  << difference;
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleDifferential, testing::ValuesIn(bundled_examples()),
                         [](const testing::TestParamInfo<Example>& info) {
                           return info.param.name;
                         });

// Heap allocations of one Tesselate call, after a first call on the same
// polygon has sized every index.
uint64_t allocations_of_second_call(const char* pass, const Polygon& p) {
  polytess::differential::ForcedTesselator t(pass);
  t.run(p, 0);
  unsigned int count = 0;
  k5_TRIANGLE* head = nullptr;
  TTRI& object = t.object();
  t.pool().clear_recorded();  // the record of sizes keeps its capacity
  const uint64_t before = heap_allocations.load();
  const int code = object.Tesselate(p.points.data(), p.counts.data(), p.holes(), &count, &head);
  const uint64_t made = heap_allocations.load() - before;
  EXPECT_EQ(code, K5_OK);
  return made;
}

struct SteadyCase {
  const char* name;
  Polygon polygon;
};

void PrintTo(const SteadyCase& c, std::ostream* out) { *out << c.name; }
void PrintTo(const Example& e, std::ostream* out) { *out << e.name; }

std::vector<SteadyCase> steady_cases() {
  Random r(4242);
  std::vector<SteadyCase> cases;
  Polygon star;
  add_contour(star, polytess::differential::star_ring(r, 600, 0, 0, 10, 0));
  cases.push_back({"star_600", star});
  Polygon holes = polytess::differential::many_holes(r, 200);
  cases.push_back({"many_holes", holes});
  Polygon walk = polytess::differential::random_walk(r, 300);
  cases.push_back({"random_walk_300", walk});
  // Just past a power of two: the edges listed during the pass outgrow the
  // table sized for the contour's, which must then grow into kept memory.
  Polygon star_252;
  add_contour(star_252, polytess::differential::star_ring(r, 252, 0, 0, 10, 0));
  cases.push_back({"star_252", star_252});
  // A one-point hole is a base edge whose ends are one index, for which the
  // recorded triangles' pairs are kept from then on and their table grows.
  Polygon point_hole = star_252;
  add_contour(point_hole, {{0.0, -8.0}});
  cases.push_back({"star_252_point_hole", point_hole});
  // A square with 5x5 square holes: more triangles than the recorded
  // triangles' table was sized for at the start of the small polygons' pass.
  Polygon square;
  add_contour(square, {{0, 0}, {11, 0}, {11, 11}, {0, 11}});
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      const double x = 1 + 2 * i;
      const double y = 1 + 2 * j;
      add_contour(square, {{x, y}, {x, y + 1}, {x + 1, y + 1}, {x + 1, y}});
    }
  }
  cases.push_back({"square_with_25_holes", square});
  return cases;
}

class SteadyState : public testing::TestWithParam<SteadyCase> {};

TEST_P(SteadyState, SecondCallTakesNothingFromTheHeap) {
  EXPECT_EQ(allocations_of_second_call("indexed", GetParam().polygon), 0u);
  EXPECT_EQ(allocations_of_second_call("literal", GetParam().polygon), 0u);
  EXPECT_EQ(allocations_of_second_call("small", GetParam().polygon), 0u);
  EXPECT_EQ(allocations_of_second_call("handover", GetParam().polygon), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SteadyState, testing::ValuesIn(steady_cases()),
                         [](const testing::TestParamInfo<SteadyCase>& info) {
                           return std::string(info.param.name);
                         });

// The unit square with its lower side cut into points - 3 pieces: every
// interior edge of the sweep is a fan edge from a top corner across the
// whole height, and every scanline lies at half the height.
Polygon densified_side(int points) {
  std::vector<_point2d> ring;
  const int on_side = points - 2;
  for (int i = 0; i < on_side; ++i) ring.push_back({static_cast<double>(i) / (on_side - 1), 0});
  ring.push_back({1, 1});
  ring.push_back({0, 1});
  Polygon p;
  add_contour(p, ring);
  return p;
}

// The bytes one call takes from the heap, on a fresh object as the module
// chooses its pass.
uint64_t heap_bytes_of_first_call(const Polygon& p) {
  const uint64_t before = heap_bytes.load();
  polytess::differential::ForcedTesselator t("automatic");
  EXPECT_EQ(t.run(p, 0).code, K5_OK);
  return heap_bytes.load() - before;
}

// The live edges' slabs drop a retired edge when a query of its slab meets
// it; slabs no query reaches must not keep every edge made across them (on
// the densified side they had held each of the n fan edges in each of
// about n/4 slabs: 90 MB at 3,000 points, 9.9 GB at 30,000).
TEST(HeapUse, GrowsWithThePolygonNotWithItsSquare) {
  for (int points : {1000, 3000}) {
    SCOPED_TRACE(points);
    EXPECT_LT(heap_bytes_of_first_call(densified_side(points)), uint64_t{4000} * points);
  }
}

}  // namespace
