// The rounding bound behind the indexed containment test: a point that
// pnpoly puts inside the candidate triangle lies within the x range that
// candidate_x_range gives for any band holding its height. The hard points
// are those on the triangle's sides, where pnpoly's own rounding decides,
// so the points are made on the sides and moved by a few ulps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "differential/differential_harness.h"
#include "geom/predicates.h"
#include "tess/indexed_index.h"

namespace {

using polytess::differential::Random;

double moved(double v, int ulps) {
  for (; ulps > 0; --ulps) v = std::nextafter(v, HUGE_VAL);
  for (; ulps < 0; ++ulps) v = std::nextafter(v, -HUGE_VAL);
  return v;
}

struct Scale {
  const char* name;
  double offset;  // added to every x: large offsets make the rounding coarse
  double size;
};

class CandidateXRange : public testing::TestWithParam<Scale> {};

TEST_P(CandidateXRange, HoldsEveryPointPnpolyPutsInside) {
  const Scale scale = GetParam();
  Random r(20261222);
  int inside_near_side = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    _point2d c[3];
    for (_point2d& p : c) p = {scale.offset + r.in(-scale.size, scale.size), r.in(-1, 1)};
    const _point2d* cand[3] = {&c[0], &c[1], &c[2]};
    // A point on one side, by that side's interpolation in either direction.
    const int k = r.below(3);
    const _point2d& a = c[k];
    const _point2d& b = c[(k + 1) % 3];
    if (a.y == b.y) continue;
    const double y = r.in(std::fmin(a.y, b.y), std::fmax(a.y, b.y));
    const _point2d& from = r.below(2) == 0 ? a : b;
    const _point2d& to = &from == &a ? b : a;
    const double on_side = (y - from.y) * (to.x - from.x) / (to.y - from.y) + from.x;
    const double x = moved(on_side, r.below(9) - 4);
    if (pnpoly(3, cand, x, y) == 0) continue;
    ++inside_near_side;
    // The band of the point's own height, and one around it.
    for (const double half : {0.0, r.in(0, 0.5)}) {
      double xlo = 0;
      double xhi = 0;
      ASSERT_TRUE(candidate_x_range(cand, y - half, y + half, xlo, xhi)) << trial;
      EXPECT_TRUE(xlo <= x && x <= xhi)
          << "trial " << trial << ": (" << x << ", " << y << ") outside [" << xlo << ", " << xhi
          << "], band half height " << half;
    }
  }
  // The sample must reach the sides, or the test proves nothing.
  EXPECT_GT(inside_near_side, 1000);
}

INSTANTIATE_TEST_SUITE_P(Scales, CandidateXRange,
                         testing::Values(Scale{"unit", 0, 1}, Scale{"far_from_origin", 1e6, 1},
                                         Scale{"wide", 0, 1e8}),
                         [](const testing::TestParamInfo<Scale>& info) {
                           return std::string(info.param.name);
                         });

TEST(CandidateXRange, BandMissingTheTriangle) {
  const _point2d c[3] = {{0, 0}, {4, 0}, {2, 3}};
  const _point2d* cand[3] = {&c[0], &c[1], &c[2]};
  double xlo = 0;
  double xhi = 0;
  EXPECT_FALSE(candidate_x_range(cand, 3.5, 4, xlo, xhi));
  EXPECT_FALSE(candidate_x_range(cand, -2, -1, xlo, xhi));
  ASSERT_TRUE(candidate_x_range(cand, 1.5, 1.5, xlo, xhi));
  EXPECT_NEAR(xlo, 1, 1e-12);
  EXPECT_NEAR(xhi, 3, 1e-12);
}

}  // namespace
