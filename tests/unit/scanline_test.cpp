// The scanline inside test and its two helpers, on hand-built edge lists.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "support/local_ttri.h"

namespace {

using polytess::testing::LocalTtri;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct SortCase {
  std::string name;
  std::vector<double> fed;
  std::vector<double> held;
  friend void PrintTo(const SortCase& c, std::ostream* os) { *os << c.name; }
};

class SortYTest : public testing::TestWithParam<SortCase> {};

// Equal values compare bitwise here, so -0 and 0 show which one came first.
TEST_P(SortYTest, InsertsInAscendingOrderAfterEqualValues) {
  const SortCase& c = GetParam();
  double values[3] = {};
  int count = 0;
  for (double y : c.fed) SortY(values, y, count);
  ASSERT_EQ(count, static_cast<int>(c.held.size()));
  for (int p = 0; p < count; ++p) {
    if (std::isnan(c.held[p])) {
      EXPECT_TRUE(std::isnan(values[p])) << "position " << p;
    } else {
      EXPECT_EQ(values[p], c.held[p]) << "position " << p;
      EXPECT_EQ(std::signbit(values[p]), std::signbit(c.held[p])) << "position " << p;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SortYTest,
                         testing::Values(SortCase{"Unordered", {3, 1, 2}, {1, 2, 3}},
                                         SortCase{"EqualPair", {2, 2, 1}, {1, 2, 2}},
                                         SortCase{"EqualGoesAfter", {0.0, -0.0, 1}, {0.0, -0.0, 1}},
                                         // No value is greater than a NaN, nor a NaN than a value:
                                         // each lands after what is held.
                                         SortCase{"NaNAfterValue", {1, kNaN}, {1, kNaN}},
                                         SortCase{"ValueAfterNaN", {kNaN, 1}, {kNaN, 1}}),
                         [](const testing::TestParamInfo<SortCase>& info) {
                           return info.param.name;
                         });

struct GetXCase {
  std::string name;
  _point2d from;
  _point2d to;
  double y;
  bool have;
  double x_before;
  bool result;
  double x_after;
  friend void PrintTo(const GetXCase& c, std::ostream* os) { *os << c.name; }
};

class ScanGetXTest : public testing::TestWithParam<GetXCase> {};

TEST_P(ScanGetXTest, KeepsTheLeastStrictCrossing) {
  const GetXCase& c = GetParam();
  const _point2d points[2] = {c.from, c.to};
  LocalTtri t;
  t.prepare(points);
  double x = c.x_before;
  EXPECT_EQ(t->ScanGetX(0, 1, c.y, x, c.have), c.result);
  EXPECT_EQ(x, c.x_after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanGetXTest,
    testing::Values(
        GetXCase{"FirstCrossing", {0, 0}, {4, 4}, 2, false, 99, true, 2},
        GetXCase{"DownwardSide", {4, 4}, {0, 0}, 1, false, 99, true, 1},
        GetXCase{"SmallerReplaces", {0, 0}, {4, 4}, 2, true, 3, true, 2},
        GetXCase{"LargerKeptOut", {0, 0}, {4, 4}, 2, true, 1, true, 1},
        GetXCase{"EndOnScanlineBelow", {0, 2}, {4, 4}, 2, false, 99, false, 99},
        GetXCase{"EndOnScanlineAbove", {0, 0}, {4, 2}, 2, true, 7, true, 7},
        GetXCase{"Horizontal", {0, 2}, {4, 2}, 2, false, 99, false, 99},
        GetXCase{"WhollyAbove", {0, 3}, {4, 5}, 2, false, 99, false, 99},
        // The first-named end is the base and the product comes before the
        // quotient: 0.8 * 1.5 / 3 + 0.1. Based on the other end the sum
        // rounds to 0.49999999999999994, quotient first to 0.5.
        GetXCase{
            "FirstEndIsTheBase", {0.1, 0}, {0.9, 3}, 1.5, false, 99, true, 0.5000000000000001}),
    [](const testing::TestParamInfo<GetXCase>& info) { return info.param.name; });

// The square (0, 0), (4, 0), (4, 4), (0, 4), with further points for the
// candidate triangles and extra edges.
const _point2d kPoints[] = {
    {0, 0}, {4, 0},    {4, 4},
    {0, 4},                                            // 0-3: the square
    {8, 2},                                            // 4: beside the square
    {6, 0}, {7, 0},    {6.5, 4},                       // 5-7: right of every crossing
    {1, 2}, {1, 3},                                    // 8-9: an edge starting on the scanline 2
    {1, 1}, {2, 1},    {3, 1},                         // 10-12: one height
    {0, 1}, {4, 1},    {2, std::nextafter(1.0, 2.0)},  // 13-15: neighbouring heights
    {0, 5}, {4, 5},    {2, 6},                         // 16-18: above the square
    {4, 2}, {-1, 2.5}, {-1, 3.5},                      // 19-21: a triangle and an edge left of it
};

struct Edge {
  int a;
  int b;
  bool live;
};

const std::vector<Edge> kSquare = {{0, 1, true}, {1, 2, true}, {2, 3, true}, {3, 0, true}};

struct ScanCase {
  std::string name;
  std::vector<Edge> edges;
  int i, j, k;
  bool inside;
  friend void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }
};

// Builds the edge list as the contour loader would, then retires the edges
// marked so; their refs alone decide, so the vertices are left as they are.
void build(LocalTtri& t, const std::vector<Edge>& edges) {
  t.prepare(kPoints);
  std::vector<edge_t*> made;
  for (const Edge& e : edges) made.push_back(t->NewE(e.a, e.b, 1));
  for (size_t n = 0; n < edges.size(); ++n) {
    ASSERT_NE(made[n], nullptr);
    if (!edges[n].live) made[n]->refs = 0;
  }
}

class ScanCheckTest : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanCheckTest, AnswersWhetherTheTriangleLiesInsideTheLiveEdges) {
  const ScanCase& c = GetParam();
  LocalTtri t;
  build(t, c.edges);
  EXPECT_EQ(t->ScanCheck(c.i, c.j, c.k), c.inside);
}

std::vector<Edge> with(std::vector<Edge> edges, std::vector<Edge> more) {
  edges.insert(edges.end(), more.begin(), more.end());
  return edges;
}

INSTANTIATE_TEST_SUITE_P(
    Square, ScanCheckTest,
    testing::Values(
        // Heights 0, 0, 4: scanline 2, xt 2, crossings 0 and 4.
        ScanCase{"LowerRightHalf", kSquare, 0, 1, 2, true},
        // xt 0 lies on the live left side, which is counted.
        ScanCase{"UpperLeftHalf", kSquare, 0, 2, 3, true},
        // Equal gaps 2 and 2: scanline 1, xt 4 on the right side.
        ScanCase{"BesideTheSquare", kSquare, 1, 2, 4, false},
        ScanCase{"RightOfEveryCrossing", kSquare, 5, 6, 7, false},
        ScanCase{"LeftSideRetired",
                 {{0, 1, true}, {1, 2, true}, {2, 3, true}, {3, 0, false}},
                 0,
                 1,
                 2,
                 false},
        // The only crossing, the right side, lies exactly at xt = 4.
        ScanCase{"CrossingAtXtIsCounted",
                 {{0, 1, true}, {1, 2, true}, {2, 3, true}, {3, 0, false}},
                 1,
                 2,
                 4,
                 true},
        // Heights 0, 2, 4: the scanline is 1, below the live edge at x = -1
        // that would make the count at 3 even.
        ScanCase{"EqualGapsHalveTheLowerOne", with(kSquare, {{20, 21, true}}), 0, 19, 3, true},
        ScanCase{"EmptyEdgeList", {}, 0, 1, 2, false},
        ScanCase{"NoEdgeReachesTheScanline", kSquare, 16, 17, 18, false},
        ScanCase{"EveryEdgeRetired",
                 {{0, 1, false}, {1, 2, false}, {2, 3, false}, {3, 0, false}},
                 0,
                 1,
                 2,
                 false},
        // A live edge whose lower end lies on the scanline 2 would add a
        // crossing at 1 and make the count even.
        ScanCase{"LowerEndOnScanlineTakesNoPart", with(kSquare, {{8, 9, true}}), 0, 1, 2, true},
        // Candidates without a crossing x answer false.
        ScanCase{"AllCornersAtOneHeight", kSquare, 10, 11, 12, false},
        // The scanline halves the gap between neighbouring doubles and
        // rounds onto the lower one, so no side crosses it strictly.
        ScanCase{"ScanlineRoundsOntoACorner", kSquare, 13, 14, 15, false}),
    [](const testing::TestParamInfo<ScanCase>& info) { return info.param.name; });

// Two live edges end exactly on the scanline 2 at x = 2: both take part, and
// their common crossing is held once. Counted twice, the crossings at or
// left of xt = 2.75 would be even.
TEST(ScanCheckCrossingList, HoldsACrossingSharedByTwoEdgesOnce) {
  const _point2d points[] = {{0, 0}, {2, 2}, {4, 0}, {5, 0}, {5, 4}, {3, 0}, {3, 4}, {2.5, 4}};
  LocalTtri t;
  t.prepare(points);
  edge_t* left = t->NewE(0, 1, 0);
  edge_t* right = t->NewE(2, 1, 0);
  edge_t* far = t->NewE(3, 4, 0);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  ASSERT_NE(far, nullptr);

  EXPECT_TRUE(t->ScanCheck(5, 6, 7));

  // The list runs 2 (the edge taking part first) then 5; the later edge with
  // the same crossing is left out.
  EXPECT_EQ(t->edge_list, far);
  EXPECT_EQ(far->next, right);
  EXPECT_EQ(right->scan_x, 2);
  EXPECT_EQ(left->scan_x, 2);
  EXPECT_EQ(right->scan_next, far);
  EXPECT_EQ(far->scan_next, nullptr);
  EXPECT_EQ(left->scan_next, nullptr);
}

// The triangle's side from B to C runs along the live edge from C up to B.
// The side's crossing is interpolated from B, the edge's from its lower end
// C, and the two differ in the last bit: xt = -0.14292045212658433 lies just
// left of the edge's -0.1429204521265843, so that edge counts as right of xt
// and the triangle, which fills the notch at B outside the pentagon, answers
// inside.
TEST(ScanCheckCrossingList, EachCrossingIsInterpolatedFromItsOwnEnd) {
  const _point2d points[] = {{0.25713424800386531, -0.81733857867226567},      // A
                             {0.3, 0.5},                                       // E
                             {-0.3, 0.5},                                      // D
                             {-0.27853364453670743, -0.81416172949648002},     // C
                             {-0.0073072597164609765, -0.67998519511921118}};  // B
  LocalTtri t;
  t.prepare(points);
  for (int k = 0; k < 5; ++k) ASSERT_NE(t->NewE(k, (k + 1) % 5, 1), nullptr);
  EXPECT_TRUE(t->ScanCheck(0, 4, 3));
  const edge_t* c_to_b = t->edge_list;
  while (c_to_b != nullptr && !(c_to_b->i0 == 3 && c_to_b->i1 == 4)) c_to_b = c_to_b->next;
  ASSERT_NE(c_to_b, nullptr);
  EXPECT_EQ(c_to_b->scan_x, -0.1429204521265843);
  double xt = 0;
  ASSERT_TRUE(t->ScanGetX(4, 3, -0.7470734623078457, xt, false));
  EXPECT_EQ(xt, -0.14292045212658433);
}

}  // namespace
