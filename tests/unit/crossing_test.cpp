// The edge crossing test: which listed edges block a new side of the
// candidate triangle, on hand-built edge lists.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/local_ttri.h"

namespace {

using polytess::testing::LocalTtri;

const _point2d kPoints[] = {
    {0, 0},   {4, 0}, {2, 4},  // 0-2: the candidate triangle of most cases
    {1, 1},                    // 3: inside it
    {-2, 2},                   // 4: left of it
    {1, 2},                    // 5: the middle of the side (0, 2)
    {-1, 2},  {2, 1},          // 6-7: an edge crossing the side (0, 2)
    {-1, 3},                   // 8: left of the side (0, 2)
    {3, 1},                    // 9: inside, right of the point 5
    {-1, -1},                  // 10: below the corner 0
    {5, 1},                    // 11: right of the triangle
    {0, 2},   {4, 2},          // 12-13: a horizontal side
    {2, 0},   {2, 4},          // 14-15: below and above that side
    {1, 0.5}, {2, 2}, {3, 3},  // 16-18: edges ending or starting on it
};

struct Edge {
  int a;
  int b;
  bool live;
};

struct Case {
  std::string name;
  std::vector<Edge> edges;
  int i, j, k;
  bool blocked;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class IsIntersectETest : public testing::TestWithParam<Case> {};

TEST_P(IsIntersectETest, BlocksTheSideExactlyWhenAListedEdgeRunsIntoTheTriangle) {
  const Case& c = GetParam();
  LocalTtri t;
  t.prepare(kPoints);
  for (const Edge& e : c.edges) {
    edge_t* made = t->NewE(e.a, e.b, 0);
    ASSERT_NE(made, nullptr);
    if (!e.live) made->refs = 0;
  }
  // The pass's order: the base edge's ends (i and k), then the candidate (j).
  t->cand[0] = &kPoints[c.i];
  t->cand[1] = &kPoints[c.k];
  t->cand[2] = &kPoints[c.j];
  EXPECT_EQ(t->IsIntersectE(c.i, c.j, c.k), c.blocked);
}

// Most cases test the side from 0 to 2 of the triangle 0, 1, 2 (k = 1); the
// "FromUpperEnd" ones the side from 1 to 2 (k = 0), as the pass's second call.
INSTANTIATE_TEST_SUITE_P(
    Rows, IsIntersectETest,
    testing::Values(Case{"EmptyList", {}, 0, 2, 1, false},
                    // The triangle's own sides, whose midpoints lie on its lower or left
                    // sides and so count as inside, are never asked about.
                    Case{"BaseEdgeFromI", {{1, 0, true}}, 0, 2, 1, false},
                    Case{"BaseEdgeFromK", {{0, 1, true}}, 0, 2, 1, false},
                    Case{"SideItself", {{0, 2, true}}, 0, 2, 1, false},
                    Case{"OtherNewSideFromUpperEnd", {{0, 2, true}}, 1, 2, 0, false},
                    Case{"BaseEdgeFromUpperEnd", {{0, 1, true}}, 1, 2, 0, false},
                    // Edges sharing an end with the side: their midpoint decides, also
                    // where the crossing test would see a parallel edge and pass it.
                    Case{"FromIIntoTriangle", {{0, 3, true}}, 0, 2, 1, true},
                    Case{"FromIOutward", {{0, 4, true}}, 0, 2, 1, false},
                    Case{"FromIAlongTheSide", {{0, 5, true}}, 0, 2, 1, true},
                    Case{"ToJAlongTheSide", {{5, 2, true}}, 0, 2, 1, true},
                    Case{"ToJOutward", {{11, 2, true}}, 0, 2, 1, false},
                    // Edges sharing no end with the side.
                    Case{"Crossing", {{6, 7, true}}, 0, 2, 1, true},
                    Case{"CrossingRetired", {{6, 7, false}}, 0, 2, 1, true},
                    Case{"CrossingFromK", {{1, 8, true}}, 0, 2, 1, true},
                    Case{"TouchingIntoTriangle", {{5, 9, true}}, 0, 2, 1, true},
                    Case{"TouchingIntoTriangleRetired", {{5, 9, false}}, 0, 2, 1, true},
                    Case{"TouchingOutward", {{5, 8, true}}, 0, 2, 1, false},
                    // Touches the corner 0; its midpoint is that corner, which is outside.
                    Case{"MidpointOnACorner", {{10, 3, true}}, 0, 2, 1, false},
                    // A horizontal side at 2: an edge ending exactly at that height from
                    // below, and one starting exactly there, are both examined.
                    Case{"UpperEndAtYlo", {{16, 17, true}}, 12, 13, 14, true},
                    Case{"LowerEndAtYhi", {{17, 18, true}}, 12, 13, 15, true}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
