// Many threads: sixteen objects, one per thread, half of them taking the
// literal pass and half the indexed one, tesselate one shared read-only set
// of polygons at once for a few seconds and must give exactly the results of
// one object on one thread. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "host/loader.h"
#include "tests/reliability/hostile_shapes.h"
#include "tests/reliability/passes.h"
#include "tests/support/random_polygons.h"

namespace {

using polytess::host::HostApi;
using polytess::host::Module;
using polytess::host::Result;
using polytess::host::Tesselator;
using polytess::reliability::Shape;

constexpr int kThreads = 16;

// POLYTESS_THREAD_SECONDS shortens or lengthens the run; a few seconds by default.
std::chrono::duration<double> run_time() {
  const char* text = std::getenv("POLYTESS_THREAD_SECONDS");
  return std::chrono::duration<double>(text != nullptr ? std::atof(text) : 3.0);
}

// Small polygons of every kind, and two large enough for the indexed pass.
std::vector<Shape> shared_set() {
  using namespace polytess::reliability;
  namespace generate = polytess::testing;
  std::vector<Shape> set = hostile_shapes();
  set.push_back({"quadrilateral", ring({{0, 0}, {1, 0}, {1, 1}, {0, 1}})});
  for (uint64_t seed = 100; seed < 106; ++seed) {
    const std::string s = std::to_string(seed);
    const int n = 5 + static_cast<int>(seed * 13 % 56);
    set.push_back({"star_seed_" + s, generate::random_star(seed, n)});
    set.push_back({"star_with_holes_seed_" + s, generate::random_star_with_holes(seed, n, 3, 5)});
    set.push_back({"grid_star_seed_" + s, generate::random_grid_star(seed, n, 8)});
    set.push_back({"grid_ring_seed_" + s, generate::random_grid_ring(seed, n, 5)});
  }
  set.push_back({"star_240", generate::random_star(240, 240)});
  set.push_back({"grid_star_220", generate::random_grid_star(220, 220, 30)});
  return set;
}

Result tesselate(Tesselator& tess, const Shape& shape) {
  return tess.tesselate(shape.polygon.points, shape.polygon.counts);
}

TEST(ManyThreads, SixteenObjectsGiveTheSingleThreadedResults) {
  const std::vector<Shape> set = shared_set();
  HostApi host;
  Module module(POLYTESS_MODULE_PATH, host);
  std::vector<Result> expected;
  {
    Tesselator tess(module);
    for (const Shape& shape : set) expected.push_back(tesselate(tess, shape));
  }

  const auto deadline = std::chrono::steady_clock::now() + run_time();
  std::atomic<uint64_t> mismatches{0};
  std::mutex first_mismatch_mutex;
  std::string first_mismatch;
  std::vector<uint64_t> rounds(kThreads, 0);
  // Made here: the pass is chosen from the environment as an object is created.
  std::vector<std::unique_ptr<Tesselator>> objects;
  for (int t = 0; t < kThreads; ++t) {
    objects.push_back(polytess::reliability::tesselator_taking(
        module, polytess::reliability::kPasses[static_cast<size_t>(t) %
                                               std::size(polytess::reliability::kPasses)]));
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Tesselator& tess = *objects[static_cast<size_t>(t)];
      // Each thread starts at its own polygon, so different shapes run at once.
      do {
        for (size_t i = 0; i < set.size(); ++i) {
          const size_t which = (i + static_cast<size_t>(t)) % set.size();
          const Result got = tesselate(tess, set[which]);
          if (got.code == expected[which].code && got.triangles == expected[which].triangles) {
            continue;
          }
          if (mismatches++ == 0) {
            std::lock_guard<std::mutex> lock(first_mismatch_mutex);
            first_mismatch = "thread " + std::to_string(t) + " on " + set[which].name;
          }
        }
        ++rounds[static_cast<size_t>(t)];
      } while (std::chrono::steady_clock::now() < deadline);
    });
  }
  for (std::thread& thread : threads) thread.join();
  objects.clear();

  EXPECT_EQ(mismatches, 0u) << "first: " << first_mismatch;
  uint64_t all_rounds = 0;
  for (const uint64_t r : rounds) all_rounds += r;
  RecordProperty("rounds", std::to_string(all_rounds));
  EXPECT_EQ(host.create_pool_calls, kThreads + 1u);
  EXPECT_EQ(host.pools_destroyed, kThreads + 1u);
}

}  // namespace
