// The advancing-front pass on hand-built lists: the containment box, the
// clean-up after a triangle, repeats, and an exhausted pool part-way.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "geom/predicates.h"
#include "support/local_ttri.h"

namespace {

using polytess::testing::LocalTtri;

using Ring = std::vector<int>;
using Corners = std::array<int, 3>;

// Loads each chain as the contour loader does, a chain of three or more
// points closed into a ring, one of two points left a single open side. The
// winding is that of the points 0, 1, 2.
void load(LocalTtri& t, const _point2d* points, const std::vector<Ring>& chains) {
  t.prepare(points);
  for (const Ring& chain : chains) {
    const size_t sides = chain.size() < 3 ? chain.size() - 1 : chain.size();
    for (size_t k = 0; k < sides; ++k) {
      ASSERT_NE(t->NewE(chain[k], chain[(k + 1) % chain.size()], 1), nullptr);
    }
  }
  t->winding = orientation(3, points);
}

// Lists a vertex that no edge uses: a side given twice cancels, and its end
// keeps the references both copies took.
void plant(LocalTtri& t, int index) {
  ASSERT_NE(t->NewE(index, index, 1), nullptr);
  ASSERT_EQ(t->NewE(index, index, 1), kCancelledEdge);
}

Corners sorted(const k5_TRIANGLE* tri) {
  Corners c = {tri->a, tri->b, tri->c};
  std::sort(c.begin(), c.end());
  return c;
}

const k5_TRIANGLE* oldest(const TTRI& t) {
  const k5_TRIANGLE* tri = t.tri_list;
  while (tri != nullptr && tri->next != nullptr) tri = tri->next;
  return tri;
}

bool listed(const TTRI& t, const edge_t* edge) {
  for (const edge_t* e = t.edge_list; e != nullptr; e = e->next) {
    if (e == edge) return true;
  }
  return false;
}

// The listed edge joining a and b, in either direction, or null.
edge_t* joining(const TTRI& t, int a, int b) {
  for (edge_t* e = t.edge_list; e != nullptr; e = e->next) {
    if ((e->i0 == a && e->i1 == b) || (e->i0 == b && e->i1 == a)) return e;
  }
  return nullptr;
}

TEST(TriangulateTest, EmptyOrRetiredEdgeListGivesNoTriangle) {
  const _point2d points[] = {{0, 0}, {1, 2}};
  for (bool with_retired_edge : {false, true}) {
    LocalTtri t;
    t.prepare(points);
    if (with_retired_edge) t->NewE(0, 1, 1)->refs = 0;
    unsigned int count = 77;
    EXPECT_EQ(t->_Triangulate(&count), K5_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(t->tri_list, nullptr);
  }
}

// The lowest edge takes the third vertex, both other sides are retired by
// the toggles, and the restarted walk finds no live edge.
TEST(TriangulateTest, SingleTriangleRetiresEveryEdgeAndVertex) {
  const _point2d points[] = {{0, 0}, {4, 0}, {2, 3}};
  LocalTtri t;
  load(t, points, {{0, 1, 2}});
  unsigned int count = 0;
  ASSERT_EQ(t->_Triangulate(&count), K5_OK);
  ASSERT_EQ(count, 1u);
  ASSERT_EQ(t->tri_count, 1);
  EXPECT_EQ(sorted(t->tri_list), (Corners{0, 1, 2}));
  EXPECT_EQ(t->vert_list, nullptr);
  for (const edge_t* e = t->edge_list; e != nullptr; e = e->next) EXPECT_EQ(e->refs, 0);
}

// The square loaded as a contour: the lowest edge is the left side, made
// last, and takes (4, 0), the first vertex in the list; the new diagonal from
// (4, 0) goes to the head, so the restarted sweep takes it as the next base
// edge and closes it with (4, 4). Both are turned counter-clockwise.
TEST(TriangulateTest, SquareInSweepOrder) {
  const _point2d points[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  LocalTtri t;
  load(t, points, {{0, 1, 2, 3}});
  unsigned int count = 0;
  ASSERT_EQ(t->_Triangulate(&count), K5_OK);
  ASSERT_EQ(count, 2u);
  const k5_TRIANGLE* second = t->tri_list;
  const k5_TRIANGLE* first = second->next;
  EXPECT_EQ((Corners{second->a, second->b, second->c}), (Corners{2, 3, 1}));
  EXPECT_EQ((Corners{first->a, first->b, first->c}), (Corners{1, 3, 0}));
}

TEST(TriangulateTest, TriangleAlreadyRecordedIsNotMadeAgain) {
  const _point2d points[] = {{0, 0}, {4, 0}, {2, 3}};
  LocalTtri t;
  load(t, points, {{0, 1, 2}});
  ASSERT_NE(t->_NewT(2, 0, 1), nullptr);
  unsigned int count = 0;
  ASSERT_EQ(t->_Triangulate(&count), K5_OK);
  EXPECT_EQ(count, 1u);
  ASSERT_NE(t->tri_list, nullptr);
  const k5_TRIANGLE* next = t->tri_list->next;  // read by value: it is unaligned
  EXPECT_EQ(next, nullptr);
}

constexpr double k2p24 = 16777216.0;

struct BoxCase {
  std::string name;
  std::vector<_point2d> points;
  std::vector<Ring> rings;
  std::vector<int> planted;
  Corners first;  // the pass's first triangle, indices ascending
  friend void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }
};

class ContainmentBoxTest : public testing::TestWithParam<BoxCase> {};

// The planted vertex lies inside the triangle that the lowest edge forms with
// its first candidate; the box decides whether that candidate is refused.
TEST_P(ContainmentBoxTest, DecidesWhichVerticesAreTested) {
  const BoxCase& c = GetParam();
  LocalTtri t;
  load(t, c.points.data(), c.rings);
  for (int index : c.planted) plant(t, index);
  unsigned int count = 0;
  ASSERT_EQ(t->_Triangulate(&count), K5_OK);
  ASSERT_NE(oldest(*t), nullptr);
  EXPECT_EQ(sorted(oldest(*t)), c.first);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContainmentBoxTest,
    testing::Values(
        // xmax = 2^24 + 1 rounds to 2^24 in single precision, left of the vertex.
        BoxCase{"SinglePrecisionBoundLeavesVertexOut",
                {{0, 0}, {k2p24 + 1, 0}, {k2p24 + 1, 100}, {k2p24 + 0.5, 1}},
                {{0, 1, 2}},
                {3},
                {0, 1, 2}},
        BoxCase{"VertexInsideTheRoundedBoxIsTested",
                {{0, 0}, {k2p24 + 1, 0}, {k2p24 + 1, 100}, {k2p24 - 1, 1}},
                {{0, 1, 2}},
                {3},
                {0, 2, 3}},
        // On the triangle's vertical left side pnpoly counts a point as
        // inside, but x = xmin lies outside the box's open x-range.
        BoxCase{"VertexAtXminIsNotTested",
                {{0, 0}, {4, 0}, {0, 4}, {0, 1}},
                {{0, 1, 2}},
                {3},
                {0, 1, 2}},
        // Three sides of a rectangle, open at the bottom: the lowest edge runs
        // from (0, 10) up to (0, 30) and its first candidate (10, 8) lies
        // below it. The vertex (3, 9.5) is inside that triangle but below the
        // box's lower bound, the base edge's lower end.
        BoxCase{"VertexBelowTheBaseEdgeIsNotTested",
                {{0, 10}, {0, 30}, {20, 30}, {20, 10}, {10, 8}, {3, 9.5}},
                {{3, 2}, {0, 1}, {1, 2}},
                {4, 5},
                {0, 1, 4}}),
    [](const testing::TestParamInfo<BoxCase>& info) { return info.param.name; });

// The triangle (0, 10), (4, 10), (2, 14) with three retired edges to its
// right, made before the pass: after the one triangle, whose base edge starts
// at y0 = 10, only the retired edge reaching exactly y0 is still listed.
TEST(TriangulateTest, CleanUpUnlinksRetiredEdgesWhollyBelowTheBaseEdge) {
  const _point2d points[] = {{0, 10},  {4, 10}, {2, 14},
                             {10, 0},  {11, 5}, {10, 2},
                             {11, 10}, {10, 3}, {11, std::nextafter(10.0, 0.0)}};
  LocalTtri t;
  load(t, points, {{0, 1, 2}});
  edge_t* below = t->NewE(3, 4, 0);
  edge_t* reaching = t->NewE(5, 6, 0);
  edge_t* just_below = t->NewE(7, 8, 0);
  edge_t* base = joining(*t, 0, 2);
  ASSERT_NE(base, nullptr);
  // Retiring releases vertices through the back links.
  t->RestorePrevP();
  for (edge_t* e : {below, reaching, just_below}) t->RemoveE(e, false);

  unsigned int count = 0;
  ASSERT_EQ(t->_Triangulate(&count), K5_OK);
  ASSERT_EQ(count, 1u);
  EXPECT_FALSE(listed(*t, below));
  EXPECT_TRUE(listed(*t, reaching));
  EXPECT_FALSE(listed(*t, just_below));
  EXPECT_TRUE(listed(*t, base));
  for (const edge_t* e = t->edge_list; e != nullptr; e = e->next) {
    if (e->next != nullptr) {
      EXPECT_EQ(e->next->prev, e);
    }
  }
}

struct FailCase {
  std::string name;
  uint64_t failing_alloc;  // counted from the pass's start
  bool base_live;
  bool diagonal_listed;
  friend void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }
};

class TriangulatePoolTest : public testing::TestWithParam<FailCase> {};

// On the square the lowest edge, the left side, takes the corner (4, 0): the
// first toggle retires the bottom side, the second makes the diagonal from
// (0, 4), the triangle comes last. Each failure ends the pass at once, with
// the count unwritten and what was done before left in place.
TEST_P(TriangulatePoolTest, ExhaustedPoolEndsThePassAtOnce) {
  const FailCase& c = GetParam();
  const _point2d points[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  LocalTtri t;
  load(t, points, {{0, 1, 2, 3}});
  edge_t* base = joining(*t, 0, 3);
  edge_t* bottom = joining(*t, 0, 1);
  ASSERT_NE(base, nullptr);
  ASSERT_NE(bottom, nullptr);
  t.pool()->fail_from(t.pool()->allocs_since_reset() + c.failing_alloc);

  unsigned int count = 12345;
  EXPECT_EQ(t->_Triangulate(&count), K5_OUT_OF_MEMORY);
  EXPECT_EQ(count, 12345u);
  EXPECT_EQ(base->refs, c.base_live ? 1 : 0);
  EXPECT_EQ(bottom->refs, 0);
  const edge_t* diagonal = joining(*t, 1, 3);
  EXPECT_EQ(diagonal != nullptr, c.diagonal_listed);
  if (diagonal != nullptr) {
    EXPECT_EQ(diagonal->refs, 1);
  }
  EXPECT_EQ(t->tri_count, 0);
  EXPECT_EQ(t->tri_list, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, TriangulatePoolTest,
                         testing::Values(FailCase{"SecondToggle", 1, true, false},
                                         FailCase{"Triangle", 2, false, true}),
                         [](const testing::TestParamInfo<FailCase>& info) {
                           return info.param.name;
                         });

}  // namespace
