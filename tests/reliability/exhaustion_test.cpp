// Exhausted pools: for every allocation k that a call makes, a pool that
// fails from the k-th one on ends the call with -12 at once, and the next
// call on the same object gives the normal result again. Both passes of
// the module are held to it.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "tests/reliability/exhausted_pool.h"
#include "tests/reliability/passes.h"
#include "tests/support/random_polygons.h"

namespace polytess::reliability {
namespace {

using polytess::host::HostPool;
using polytess::host::Result;
using polytess::host::Tesselator;

// Marks the outputs, to see that a failed call leaves the list head alone.
k5_TRIANGLE* const kUntouched = reinterpret_cast<k5_TRIANGLE*>(uintptr_t{0x5eed});

int tesselate_into(Tesselator& tess, const Polygon& p, k5_TRIANGLE*& head) {
  unsigned int count = 0;
  return tess.tesselate_raw(p.points.data(), p.counts.data(),
                            static_cast<unsigned int>(p.counts.size() - 1), &count, &head);
}

// The object's pool is reset by every call after the first: fail each k there.
void fail_each_allocation_of_a_reset_pool(Tesselator& tess, const Polygon& p) {
  const Result normal = tess.tesselate(p.points, p.counts);
  ASSERT_EQ(normal.code, K5_OK);
  HostPool* pool = tess.pool();
  ASSERT_NE(pool, nullptr);
  const uint64_t needed = pool->allocs_since_reset();
  const uint64_t chunk_bytes = pool->stats().chunk_bytes;
  for (uint64_t k = 1; k <= needed; ++k) {
    pool->fail_from(k);
    k5_TRIANGLE* head = kUntouched;
    ASSERT_EQ(tesselate_into(tess, p, head), K5_OUT_OF_MEMORY) << "failing from " << k;
    EXPECT_EQ(head, kUntouched) << "failing from " << k;
    EXPECT_EQ(pool->allocs_since_reset(), k) << "the call went on after a failed allocation";
    pool->fail_from(0);
    const Result again = tess.tesselate(p.points, p.counts);
    ASSERT_EQ(again.code, K5_OK) << "after failing from " << k;
    ASSERT_EQ(again.triangles, normal.triangles) << "after failing from " << k;
  }
  pool->fail_from(needed + 1);
  EXPECT_EQ(tess.tesselate(p.points, p.counts).triangles, normal.triangles)
      << "a pool just large enough fails the call";
  EXPECT_EQ(pool->stats().chunk_bytes, chunk_bytes) << "the failed calls made the pool grow";
}

TEST_P(ExhaustedPool, FailingFromEachAllocationOfAResetPool) {
  SCOPED_TRACE(testing::describe(GetParam().polygon));
  for (const char* pass : kPasses) {
    SCOPED_TRACE(pass);
    fail_each_allocation_of_a_reset_pool(*tesselator_taking(module, pass), GetParam().polygon);
  }
  EXPECT_EQ(host.create_pool_calls, std::size(kPasses));
  EXPECT_EQ(host.pools_destroyed, std::size(kPasses));
}

// A new object's first call creates its pool and then runs the same code as
// on a reset pool, which the test above fails at every k: here the first,
// the second and the last allocation fail, each on a new object.
TEST_P(ExhaustedPool, FailingInTheFirstCallOfANewObject) {
  const Polygon& p = GetParam().polygon;
  SCOPED_TRACE(testing::describe(p));
  uint64_t needed = 0;
  Result normal;
  {
    Tesselator tess(module);
    normal = tess.tesselate(p.points, p.counts);
    ASSERT_EQ(normal.code, K5_OK);
    needed = tess.pool()->allocs_since_reset();
  }
  for (const uint64_t k : {uint64_t{1}, std::min<uint64_t>(2, needed), needed}) {
    host.pool_fail_from = k;
    Tesselator tess(module);
    k5_TRIANGLE* head = kUntouched;
    ASSERT_EQ(tesselate_into(tess, p, head), K5_OUT_OF_MEMORY) << "failing from " << k;
    EXPECT_EQ(head, kUntouched) << "failing from " << k;
    tess.pool()->fail_from(0);
    ASSERT_EQ(tess.tesselate(p.points, p.counts).triangles, normal.triangles)
        << "after failing from " << k;
  }
  host.pool_fail_from = 0;
  EXPECT_EQ(host.pools_destroyed, host.create_pool_calls);
}

class ExhaustedPoolThenAnotherPolygon : public ::testing::Test {
 protected:
  host::HostApi host;
  host::Module module{POLYTESS_MODULE_PATH, host};
};

// A call cut short leaves the object's working state part-way through a
// sweep; the next call, on a polygon that loads another way (from 1,000
// points with the indexed pass's loading guide), must read none of it. The
// object chooses its pass as hosts get it; each allocation of the small
// polygon's call fails in turn.
TEST_F(ExhaustedPoolThenAnotherPolygon, TheNextCallReadsNothingOfTheCutShortOne) {
  const Polygon small = testing::random_star(11, 48);
  std::vector<_point2d> around;
  for (int i = 0; i < 1000; ++i) {
    const double angle = 2 * std::numbers::pi * i / 1000;
    around.push_back({std::cos(angle), std::sin(angle)});
  }
  const Polygon large = ring(std::move(around));
  const Result expected = tesselator_taking(module, "automatic")->tesselate(large.points, large.counts);
  ASSERT_EQ(expected.code, K5_OK);
  auto tess = tesselator_taking(module, "automatic");
  ASSERT_EQ(tess->tesselate(small.points, small.counts).code, K5_OK);
  HostPool* pool = tess->pool();
  ASSERT_NE(pool, nullptr);
  const uint64_t needed = pool->allocs_since_reset();
  for (uint64_t k = 1; k <= needed; ++k) {
    pool->fail_from(k);
    k5_TRIANGLE* head = kUntouched;
    ASSERT_EQ(tesselate_into(*tess, small, head), K5_OUT_OF_MEMORY) << "failing from " << k;
    pool->fail_from(0);
    ASSERT_EQ(tess->tesselate(large.points, large.counts).triangles, expected.triangles)
        << "after failing from " << k;
  }
}

// The hostile shapes, a quadrilateral (the shortcut) and seeded random
// polygons of every kind the shared generators make.
std::vector<Shape> own_polygons() {
  std::vector<Shape> cases = hostile_shapes();
  cases.push_back({"quadrilateral", ring({{0, 0}, {1, 0}, {1, 1}, {0, 1}})});
  for (uint64_t seed = 1; seed <= 4; ++seed) {
    const std::string s = std::to_string(seed);
    const int n = 5 + static_cast<int>(seed * 7 % 20);
    cases.push_back({"star_seed_" + s, testing::random_star(seed, n)});
    cases.push_back({"star_with_holes_seed_" + s,
                     testing::random_star_with_holes(seed, n, static_cast<int>(seed % 4), 4)});
    cases.push_back({"grid_star_seed_" + s, testing::random_grid_star(seed, n, 6)});
    cases.push_back({"grid_ring_seed_" + s, testing::random_grid_ring(seed, n, 4)});
    cases.push_back({"grid_with_hole_seed_" + s, testing::random_grid_with_hole(seed, 5)});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Own, ExhaustedPool, ::testing::ValuesIn(own_polygons()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace polytess::reliability
