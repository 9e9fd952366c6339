// The streaming pipeline: input order kept whatever the workers do, the
// window of polygons in flight respected, and the ways a run stops.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <set>
#include <stdexcept>
#include <thread>

#include "cli/batch.h"

namespace polytess::cli {
namespace {

// A star of `tips` tips: more tips, more work, so that workers finish out of order.
Polygon star(std::size_t n, int tips) {
  Ring ring;
  for (int k = 0; k < 2 * tips; ++k) {
    const double angle = 3.141592653589793 * k / tips;
    const double radius = k % 2 ? 1 : 3;
    ring.push_back({radius * std::cos(angle), radius * std::sin(angle)});
  }
  return {"in", "star " + std::to_string(n), "here", {ring}};
}

// A polygon the module refuses: one ring of no points.
Polygon refused() { return {"in", "empty", "here", {Ring{}}}; }

class PipelineTest : public ::testing::Test {
 protected:
  host::HostApi api_;
  host::Module module_{POLYTESS_MODULE_PATH, api_};
};

TEST_F(PipelineTest, WritesInInputOrderWithinTheWindow) {
  for (const unsigned int jobs : {1u, 3u, 8u}) {
    const std::size_t window = 5;
    std::vector<std::size_t> order;
    std::size_t most_in_flight = 0;
    std::atomic<int> steps{0};
    std::set<std::thread::id> step_threads;
    Pipeline* running = nullptr;
    Pipeline pipeline(module_,
                      BatchOptions{jobs, false, window,
                                   [&] {
                                     return [&](Item& item) {
                                       ++steps;
                                       EXPECT_TRUE(item.outcome.ok());
                                     };
                                   }},
                      [&](Item& item) {
                        order.push_back(item.index);
                        most_in_flight =
                            std::max(most_in_flight, running->pushed() - running->written());
                        EXPECT_TRUE(item.outcome.ok()) << item.polygon.id;
                        EXPECT_EQ(item.polygon.id, "star " + std::to_string(item.index));
                        EXPECT_EQ(item.outcome.triangles.size(), item.flat.points.size() - 2);
                      });
    running = &pipeline;
    for (std::size_t n = 0; n < 300; ++n) {
      ASSERT_TRUE(pipeline.push(star(n, n % 17 == 0 ? 400 : 3 + static_cast<int>(n % 5))));
    }
    pipeline.finish();
    ASSERT_EQ(order.size(), 300u) << jobs << " jobs";
    for (std::size_t n = 0; n < order.size(); ++n) EXPECT_EQ(order[n], n);
    EXPECT_LE(most_in_flight, window);
    EXPECT_EQ(steps.load(), 300);
  }
}

// Input that trickles in, as from a terminal or a slow pipe: each polygon
// is written while the reader waits for the next, without more input or the
// end of it to push it along.
TEST_F(PipelineTest, WritesEachPolygonWithoutWaitingForTheNext) {
  for (const unsigned int jobs : {1u, 3u, 8u}) {
    Pipeline pipeline(module_, BatchOptions{jobs, false, 0, {}}, [](Item&) {});
    for (std::size_t n = 0; n < 20; ++n) {
      ASSERT_TRUE(pipeline.push(star(n, 5 + static_cast<int>(n % 7))));
      for (int wait = 0; wait < 1000 && pipeline.written() <= n; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_EQ(pipeline.written(), n + 1) << "polygon " << n << " with " << jobs << " workers";
    }
    pipeline.finish();
  }
}

TEST_F(PipelineTest, StopOnErrorLeavesTheRestUndoneAndRefusesMore) {
  std::vector<Outcome> outcomes;
  Pipeline pipeline(module_, BatchOptions{2, true, 4, {}},
                    [&](Item& item) { outcomes.push_back(item.outcome); });
  ASSERT_TRUE(pipeline.push(star(0, 5)));
  ASSERT_TRUE(pipeline.push(refused()));
  bool refused_more = false;
  for (std::size_t n = 2; n < 1000 && !refused_more; ++n) refused_more = !pipeline.push(star(n, 5));
  pipeline.finish();
  EXPECT_TRUE(refused_more);
  EXPECT_TRUE(pipeline.stopped());
  ASSERT_GE(outcomes.size(), 2u);
  EXPECT_TRUE(outcomes[0].ok());
  EXPECT_TRUE(outcomes[1].done);
  EXPECT_NE(outcomes[1].code, K5_OK);
  EXPECT_EQ(outcomes.size(), pipeline.pushed());
}

TEST_F(PipelineTest, AnErrorInTheSinkStopsTheRunAndComesBackFromFinish) {
  std::size_t calls = 0;
  Pipeline pipeline(module_, BatchOptions{4, false, 8, {}}, [&](Item& item) {
    ++calls;
    if (item.index == 3) throw std::runtime_error("disk full");
  });
  for (std::size_t n = 0; n < 1000 && pipeline.push(star(n, 4)); ++n) {
  }
  EXPECT_THROW(pipeline.finish(), std::runtime_error);
  EXPECT_EQ(calls, 4u);
}

}  // namespace
}  // namespace polytess::cli
