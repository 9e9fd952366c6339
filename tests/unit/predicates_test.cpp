// The planar predicates: winding codes, segment contact classes, the
// crossing-number test and the pair helpers, on cases whose results hinge on
// a tie, an end point, a NaN or the order of evaluation.
#include "geom/predicates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Ordered comparisons with a NaN are false, so a NaN row shows which result a predicate falls
// through to: 1 for the winding codes, 0 for pnpoly.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// 2^54: past it adding 1 rounds away, so the order of a sum shows.
constexpr double kBig = 18014398509481984.0;

// The expected code is 2 for a counter-clockwise ring and 1 for a clockwise one. There is no third
// code for zero area: it shares 2.
struct RingCase {
  const char* name;
  std::vector<_point2d> ring;
  int expected;
};

TEST(Orientation, WindingCodeOfRing) {
  const RingCase cases[] = {
      {"counter-clockwise triangle", {{0, 0}, {1, 0}, {0, 1}}, 2},
      {"clockwise triangle", {{0, 0}, {0, 1}, {1, 0}}, 1},
      {"clockwise square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 1},
      {"counter-clockwise square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 2},
      {"collinear points, zero area", {{0, 0}, {1, 1}, {3, 3}}, 2},
      {"single point", {{5, 7}}, 2},
      {"two points cancel exactly", {{1.5, -3}, {7, 0.25}}, 2},
      {"NaN coordinate", {{0, 0}, {kNaN, 0}, {0, 1}}, 1},
      // Terms -1, 2^54, -2^54: the closing term comes first, so -1 is lost
      // in 2^54 and the sum is 0; taking it last would leave -1.
      {"closing term summed first", {{1, 0}, {0, kBig}, {1, 1}}, 2},
  };
  for (const RingCase& c : cases) {
    EXPECT_EQ(orientation(static_cast<int>(c.ring.size()), c.ring.data()), c.expected) << c.name;
  }
}

// A count of zero or less must return before the pointer is used, with the same code as a zero
// sum.
TEST(Orientation, EmptyRingReadsNothing) {
  EXPECT_EQ(orientation(0, nullptr), 2);
  EXPECT_EQ(orientation(-3, nullptr), 2);
}

// The arguments are indices into pts, not points. For (0, 1, 2) the cross product is 1 * 1 - 0 * 0
// = 1, code 2; exchanging the last two gives -1, code 1. A repeated index gives 0 and so code 2.
TEST(Determinant, WindingCodeOfTriple) {
  const _point2d pts[] = {{0, 0}, {1, 0}, {0, 1}, {2, 2}, {kNaN, 1}};
  struct Case {
    const char* name;
    int i, j, k;
    int expected;
  } const cases[] = {
      {"counter-clockwise", 0, 1, 2, 2},
      {"clockwise", 0, 2, 1, 1},
      {"i equals j", 0, 0, 1, 2},
      {"j equals k", 1, 2, 2, 2},
      {"collinear", 0, 3, 0, 2},
      {"collinear, distinct points", 2, 3, 2, 2},
      {"NaN coordinate", 0, 1, 4, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(determinant(c.i, c.j, c.k, pts), c.expected) << c.name;
  }
}

// The class is not a plain "do they touch" answer: collinear segments that overlap give 0, and 2
// can come from segments that are apart.
struct SegmentCase {
  const char* name;
  double x1, y1, x2, y2;  // S1
  double x3, y3, x4, y4;  // S2
  int expected;
};

// The roles of S1 and S2 are not interchangeable. With S1 (0, 0) to (2, 2) and S2 (0, 1) to (1,
// 1.5), S2's line y = 1 + x / 2 reaches S1's end (2, 2) outside S2, yet the class is 2; with the
// segments exchanged it is 0. Callers that swap the arguments can therefore get another answer.
TEST(LinesIntersect, ContactClass) {
  const SegmentCase cases[] = {
      // Extents.
      {"disjoint extents, collinear", 0, 0, 1, 1, 2, 2, 3, 3, 0},
      {"x extents disjoint, S2's line through S1's end", 0, 0, 2, 2, 3, 0, 4, -2, 0},
      {"y extents disjoint, S2's line through S1's end", 0, 0, 2, 2, 0, 3, 1, 2.5, 0},
      {"touching extents at a shared end", 0, 0, 2, 2, 2, 2, 3, 0, 2},
      // Both vertical.
      {"both vertical, overlapping", 0, 0, 0, 2, 0, 1, 0, 3, 0},
      {"both single points, coincident", 1, 1, 1, 1, 1, 1, 1, 1, 0},
      // Equal slopes.
      {"collinear, overlapping", 0, 0, 2, 2, 1, 1, 3, 3, 0},
      {"parallel, overlapping extents", 0, 0, 2, 2, 0, 1, 2, 3, 0},
      {"both horizontal, overlapping", 0, 0, 2, 0, 1, 0, 3, 0, 0},
      // One vertical.
      {"S1 vertical, S2 starts on it", 0, 0, 0, 2, 0, 1, 2, 1, 1},
      {"S2 vertical through S1's end", 0, 0, 2, 0, 2, -1, 2, 1, 1},
      {"S2 vertical crossing S1 inside", 0, 0, 2, 2, 1, 0, 1, 3, 1},
      {"S2 vertical, lower end on S1", 0, 0, 2, 0, 1, 0, 1, 1, 0},
      {"S2 vertical, upper end on S1", 0, 0, 2, 0, 1, -1, 1, 0, 0},
      {"S1 vertical, lower end on S2", 1, 0, 1, 1, 0, 0, 2, 0, 0},
      {"S2 vertical, S1's line below it", 0, 0, 2, 2, 1, 2, 1, 3, 0},
      {"S2 vertical, S1's line above it", 0, 1, 2, 3, 1.5, 0, 1.5, 2, 0},
      {"S2 a single point on S1", 0, 0, 2, 0, 1, 0, 1, 0, 2},
      {"S1 a single point on S2", 1, 0, 1, 0, 0, 0, 2, 0, 2},
      {"S2 a single point off S1's line", 0, 0, 2, 2, 1, 0.5, 1, 0.5, 0},
      // Neither vertical.
      {"crossing inside both", 0, 0, 2, 2, 0, 2, 2, 0, 1},
      {"S2 starts inside S1", 0, 0, 2, 2, 1, 1, 3, 0, 2},
      {"S2 passes through S1's start", 1, 1, 3, 3, 0, 2, 2, 0, 2},
      {"S2's line through S1's end, segments apart", 0, 0, 2, 2, 0, 1, 1, 1.5, 2},
      {"S1's line through S2's end, segments apart", 0, 1, 1, 1.5, 0, 0, 2, 2, 0},
      // tA = 2 rejects before tB = 0 could report a contact.
      {"S2's end on S1's line beyond S1", 0, 0, 2, 1, 4, 2, 0, 1, 0},
      {"lines meet beyond S1", 0, 0, 2, 2, 1, 3.5, 3, 1.5, 0},
      {"lines meet beyond S2", 0, 0, 4, 4, 0, 2, 0.5, 1.5, 0},
  };
  for (const SegmentCase& c : cases) {
    EXPECT_EQ(lines_intersect(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4), c.expected)
        << c.name;
  }
}

class SquareContainment : public ::testing::Test {
 protected:
  const _point2d corners_[4] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  // pnpoly takes the ring as an array of pointers to points, so this array refers to the corners
  // of the same fixture object.
  const _point2d* const ring_[4] = {&corners_[0], &corners_[1], &corners_[2], &corners_[3]};
};

// The square is half-open: points on its lower and left sides count as inside, those on the upper
// and right sides as outside, so two squares sharing a side would not both claim a point inside
// that side. Corners are the exception and are outside throughout, even (0, 0), where two counted
// sides meet. From (-1, 2) both upright sides lie to the right, so the count is even and the
// answer 0.
TEST_F(SquareContainment, SidesCornersAndOutside) {
  struct Case {
    const char* name;
    double x, y;
    int expected;
  } const cases[] = {
      {"centre", 2, 2, 1},
      {"lower side", 2, 0, 1},
      {"left side", 0, 2, 1},
      {"upper side", 2, 4, 0},
      {"right side", 4, 2, 0},
      {"corner (0, 0)", 0, 0, 0},
      {"corner (4, 0)", 4, 0, 0},
      {"corner (4, 4)", 4, 4, 0},
      {"corner (0, 4)", 0, 4, 0},
      {"right of the square", 5, 2, 0},
      {"left of the square", -1, 2, 0},
      {"below the square", 2, -1, 0},
      {"left of the lower side's line", -1, 0, 0},
      {"NaN x", kNaN, 2, 0},
      {"NaN y", 2, kNaN, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pnpoly(4, ring_, c.x, c.y), c.expected) << c.name;
  }
}

TEST(Pnpoly, CornerReturnsOutsideWhateverWasCounted) {
  // The side (4, 0)–(4, 2) flips the count to 1 before the last corner,
  // which is the point itself, is reached.
  const _point2d corners[] = {{0, 0}, {4, 0}, {4, 2}, {1, 1}};
  const _point2d* const ring[] = {&corners[0], &corners[1], &corners[2], &corners[3]};
  EXPECT_EQ(pnpoly(4, ring, 1, 1), 0);
  // Half a unit to the right the point is no longer a corner, and the one side at x = 4 leaves the
  // count odd. This shows that the 0 above comes from the corner rule and not from the count.
  EXPECT_EQ(pnpoly(4, ring, 1.5, 1), 1);
}

// The null ring must not be read when there are no corners to visit.
TEST(Pnpoly, NoCornersIsOutside) {
  EXPECT_EQ(pnpoly(0, nullptr, 0, 0), 0);
  EXPECT_EQ(pnpoly(-1, nullptr, 0, 0), 0);
}

// Compares doubles bit for bit, so that NaN and the sign of zero count.
bool same_bits(double a, double b) {
  // The sign test is needed because +0 == -0 holds, and the isnan test because a NaN is not equal
  // to itself. Two NaNs match when their signs agree; their payloads are not compared.
  return std::signbit(a) == std::signbit(b) && ((std::isnan(a) && std::isnan(b)) || a == b);
}

// d_swap exchanges whatever it is given, while d_sort exchanges only when the first value is
// strictly greater. Hence +0 stays before -0, and a pair with a NaN keeps its order.
TEST(PairHelpers, SwapAndSort) {
  struct Case {
    const char* name;
    double a, b;
    double swapped_a, swapped_b;  // after d_swap
    double sorted_a, sorted_b;    // after d_sort
  } const cases[] = {
      {"descending", 3, 1, 1, 3, 1, 3},
      {"ascending", 1, 3, 3, 1, 1, 3},
      {"equal", 2, 2, 2, 2, 2, 2},
      {"+0 before -0", 0.0, -0.0, -0.0, 0.0, 0.0, -0.0},
      {"NaN first", kNaN, 1, 1, kNaN, kNaN, 1},
      {"NaN second", 1, kNaN, kNaN, 1, 1, kNaN},
  };
  for (const Case& c : cases) {
    double a = c.a, b = c.b;
    d_swap(a, b);
    EXPECT_TRUE(same_bits(a, c.swapped_a) && same_bits(b, c.swapped_b)) << "d_swap " << c.name;
    // d_swap has changed both variables in place, so they are loaded again before d_sort.
    a = c.a, b = c.b;
    d_sort(a, b);
    EXPECT_TRUE(same_bits(a, c.sorted_a) && same_bits(b, c.sorted_b)) << "d_sort " << c.name;
  }
}

}  // namespace
