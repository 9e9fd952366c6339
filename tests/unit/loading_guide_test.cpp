// The loading guide's answer: a listed vertex below y, and the highest such
// y. Wrong bit arithmetic shows only past a word (64 points) or a group of
// words (4,096 points), beyond the polygons of the differential batches.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "differential/differential_harness.h"
#include "tess/loading_guide.h"

namespace {

using polytess::differential::Random;

// The highest y below `y` among the listed records; `any` says whether there is one.
double highest_listed_below(const std::vector<vertex_t>& records, const std::vector<bool>& listed,
                            double y, bool& any) {
  any = false;
  double best = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    if (!listed[i] || !(records[i].pt->y < y)) continue;
    if (!any || records[i].pt->y > best) best = records[i].pt->y;
    any = true;
  }
  return best;
}

struct Case {
  int points;
  int heights;  // distinct y values: few give many ties
};

class LoadingGuideTest : public ::testing::TestWithParam<Case> {};

TEST_P(LoadingGuideTest, FindsTheHighestListedVertexBelow) {
  const Case c = GetParam();
  Random random(static_cast<uint64_t>(c.points) * 31 + static_cast<uint64_t>(c.heights));
  std::vector<_point2d> points(static_cast<size_t>(c.points));
  for (_point2d& p : points) {
    p.x = random.below(1000);
    p.y = random.below(c.heights);
  }
  std::vector<vertex_t> records(points.size());
  for (size_t i = 0; i < records.size(); ++i) {
    records[i].index = static_cast<int32_t>(i);
    records[i].pt = &points[i];
  }
  LoadingGuide guide;
  ASSERT_TRUE(guide.Build(points.data(), c.points));
  std::vector<bool> listed(points.size(), false);
  for (int step = 0; step < c.points; ++step) {
    const size_t i = static_cast<size_t>(random.below(c.points));
    if (!listed[i]) {
      guide.Listed(&records[i]);
      listed[i] = true;
    }
    // Every step on small cases; on large ones the brute force would dominate.
    if (step % (c.points / 1000 + 1) != 0) continue;
    const double y = random.below(c.heights + 1);
    bool any = false;
    const double best = highest_listed_below(records, listed, y, any);
    const vertex_t* found = guide.ListedVertexBelow(y);
    ASSERT_EQ(found != nullptr, any) << "step " << step << " y " << y;
    if (found == nullptr) continue;
    const size_t k = static_cast<size_t>(found - records.data());
    ASSERT_TRUE(listed[k]) << "step " << step;
    ASSERT_EQ(found->pt->y, best) << "step " << step << " y " << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LoadingGuideTest,
                         ::testing::Values(Case{1, 1}, Case{63, 40}, Case{64, 64}, Case{65, 8},
                                           Case{4095, 3000}, Case{4097, 50}, Case{10000, 9000},
                                           Case{10000, 7}));

TEST(LoadingGuide, GivesNoVertexOnceOneIsUnlinked) {
  std::vector<_point2d> points = {{0, 0}, {1, 1}, {2, 2}};
  vertex_t low{0, &points[0], 1, nullptr, nullptr};
  LoadingGuide guide;
  ASSERT_TRUE(guide.Build(points.data(), 3));
  guide.Listed(&low);
  EXPECT_EQ(guide.ListedVertexBelow(2), &low);
  guide.Unlinking(&low, &low);
  EXPECT_EQ(guide.ListedVertexBelow(2), nullptr);
}

TEST(LoadingGuide, OffersTheLastEdgeOnlyWhileListed) {
  std::vector<_point2d> points = {{0, 0}, {1, 1}};
  edge_t first{};
  edge_t second{};
  LoadingGuide guide;
  ASSERT_TRUE(guide.Build(points.data(), 2));
  EXPECT_EQ(guide.ListedEdge(0), nullptr);
  guide.EdgeListed(&first);
  guide.EdgeListed(&second);
  guide.EdgeUnlinking(&first);
  EXPECT_EQ(guide.ListedEdge(0), &second);
  guide.EdgeUnlinking(&second);
  EXPECT_EQ(guide.ListedEdge(0), nullptr);
}

// The walks the guide shortens, in ties: the record at a point's position
// (whichever point it was listed for), the last record at its height when
// none is at its position, whether two points may already be joined, and
// the first listed edge at a height as edges come and go.
TEST(LoadingGuide, AnswersForPointsOfOneHeightAndOnePosition) {
  // 0 and 3 share a position, as -0 and +0 do at 4 and 5; 0 to 5 share a height.
  std::vector<_point2d> points = {{1, 0}, {2, 0}, {3, 0}, {1, 0}, {-0.0, 0}, {0.0, 0}, {5, 1}};
  std::vector<vertex_t> records(points.size());
  for (size_t i = 0; i < records.size(); ++i) {
    records[i].index = static_cast<int32_t>(i);
    records[i].pt = &points[i];
  }
  LoadingGuide guide;
  ASSERT_TRUE(guide.Build(points.data(), static_cast<int>(points.size())));
  EXPECT_EQ(guide.ListedVertexBefore(1, 0), nullptr);
  guide.Listed(&records[3]);
  guide.Listed(&records[4]);
  guide.Listed(&records[6]);
  struct Ask {
    int index;
    const vertex_t* of;      // the record at its position
    const vertex_t* before;  // where a walk for it may start
  };
  const Ask asks[] = {
      {0, &records[3], nullptr},     // a record at its position: the walk must reach it
      {3, &records[3], nullptr},
      {5, &records[4], nullptr},
      {1, nullptr, &records[4]},     // the last record at its height
      {2, nullptr, &records[4]},
      {6, &records[6], &records[3]},  // a record at a lower height
  };
  for (const Ask& a : asks) {
    EXPECT_EQ(guide.ListedVertexOf(a.index), a.of) << "point " << a.index;
    EXPECT_EQ(guide.ListedVertexBefore(a.index, points[a.index].y), a.before) << "point " << a.index;
  }

  // Edges at height 0, newest first, as NewE lists them.
  edge_t older{};
  older.i0 = 3;
  older.i1 = 6;
  older.p0 = &points[3];
  edge_t newer{};
  newer.i0 = 4;
  newer.i1 = 6;
  newer.p0 = &points[4];
  newer.next = &older;
  older.prev = &newer;
  EXPECT_FALSE(guide.MayBeJoined(0, 6));
  guide.EdgeListed(&older);
  guide.EdgeListed(&newer);
  EXPECT_TRUE(guide.MayBeJoined(0, 6));  // 0 is where 3 is
  EXPECT_TRUE(guide.MayBeJoined(5, 3));
  EXPECT_FALSE(guide.MayBeJoined(1, 6));
  EXPECT_EQ(guide.ListedEdge(1), &newer);
  guide.EdgeUnlinking(&newer);
  older.prev = nullptr;
  EXPECT_EQ(guide.ListedEdge(2), &older);
  guide.EdgeUnlinking(&older);
  EXPECT_EQ(guide.ListedEdge(2), nullptr);
  EXPECT_EQ(guide.ListedEdge(6), nullptr);
}

TEST(LoadingGuide, RefusesPointsThatAreNotFinite) {
  std::vector<_point2d> points = {{0, 0}, {1, std::numeric_limits<double>::quiet_NaN()}};
  LoadingGuide guide;
  EXPECT_FALSE(guide.Build(points.data(), 2));
  points[1].y = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(guide.Build(points.data(), 2));
}

}  // namespace
