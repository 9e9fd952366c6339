// The checks tess runs beside the module: GEOS's validity verdict, the
// meridian hint, filling what the module's triangles leave uncovered, the
// repair of invalid polygons, and the exact side-of-line test filling
// relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/exact_orientation.h"
#include "cli/fill_gaps.h"
#include "cli/repair.h"
#include "cli/stats.h"
#include "cli/validity.h"
#include "tests/support/random_polygons.h"

namespace polytess::cli {
namespace {

const Ring square{{0, 0}, {4, 0}, {4, 4}, {0, 4}};

struct ValidityCase {
  std::string name;
  std::vector<Ring> rings;
  Validity::State state;
  std::string reason;             // empty when valid
  std::optional<_point2d> where;  // where GEOS points, when it does
};

TEST(Validity, GeosVerdictWithReasonAndPlace) {
  const std::vector<ValidityCase> cases = {
      {"Square", {square}, Validity::State::valid, "", std::nullopt},
      {"Bowtie",
       {{{0, 0}, {4, 4}, {4, 0}, {0, 4}}},
       Validity::State::invalid,
       "Self-intersection",
       _point2d{2, 2}},
      {"HoleOutsideShell",
       {square, {{5, 5}, {6, 5}, {6, 6}}},
       Validity::State::invalid,
       "Hole lies outside shell",
       _point2d{5, 5}},
      {"HolesTouchingAtAPoint",
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
        {{1, 1}, {2, 1}, {2, 2}, {1, 2}},
        {{2, 2}, {3, 2}, {3, 3}, {2, 3}}},
       Validity::State::valid,
       "",
       std::nullopt},
      {"HolesSharingASide",
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
        {{1, 1}, {3, 1}, {3, 3}, {1, 3}},
        {{3, 1}, {5, 1}, {5, 3}, {3, 3}}},
       Validity::State::invalid,
       "Self-intersection",
       _point2d{3, 3}},
      {"NestedHoles",
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
        {{1, 1}, {9, 1}, {9, 9}, {1, 9}},
        {{2, 2}, {3, 2}, {3, 3}, {2, 3}}},
       Validity::State::invalid,
       "Holes are nested",
       _point2d{2, 2}},
      {"TwoPointRing",
       {{{0, 0}, {4, 0}}},
       Validity::State::invalid,
       "Too few points in a ring",
       _point2d{0, 0}},
      {"NoRings", {}, Validity::State::invalid, "No rings", std::nullopt},
  };
  GeosContext geos;
  for (const ValidityCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Validity v = check_validity(geos, c.rings);
    EXPECT_EQ(v.state, c.state);
    EXPECT_EQ(v.reason, c.reason);
    ASSERT_EQ(v.where.has_value(), c.where.has_value());
    if (c.where) {
      EXPECT_EQ(v.where->x, c.where->x);
      EXPECT_EQ(v.where->y, c.where->y);
    }
  }
}

TEST(Validity, NaNCoordinatesAreInvalidNotAFailure) {
  GeosContext geos;
  const Validity v = check_validity(geos, {{{0, 0}, {4, 0}, {std::nan(""), 4}}});
  EXPECT_EQ(v.state, Validity::State::invalid);
  EXPECT_FALSE(v.reason.empty());
}

struct HintCase {
  std::string name;
  std::vector<Ring> rings;
  bool hinted;
  std::size_t ring, from;
};

TEST(MeridianHint, StepsWiderThanHalfTheWorldInDegrees) {
  const std::vector<HintCase> cases = {
      {"CrossesTheMeridian", {{{170, 60}, {-170, 60}, {-170, 70}, {170, 70}}}, true, 0, 0},
      {"ClosingStepCounts", {{{-170, 60}, {-160, 60}, {-160, 70}, {175, 70}}}, true, 0, 2},
      {"InAHole",
       {{{-179, -80}, {179, -80}, {179, 80}, {-179, 80}}, {{-170, 0}, {-160, 0}, {-160, 10}}},
       true,
       0,
       0},
      {"HoleAlone",
       {{{-50, -80}, {50, -80}, {50, 80}, {-50, 80}}, {{-10, 0}, {10, 0}, {-175, 10}, {175, 10}}},
       true,
       1,
       1},
      {"ExactlyHalfTheWorldIsNoJump", {{{-90, 0}, {90, 0}, {90, 10}}}, false, 0, 0},
      {"NotDegrees", {{{170, 60}, {-170, 60}, {-170, 700}, {170, 700}}}, false, 0, 0},
      {"Projected", {{{0, 0}, {5000, 0}, {5000, 5000}}}, false, 0, 0},
  };
  for (const HintCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<MeridianHint> hint = meridian_hint(c.rings);
    ASSERT_EQ(hint.has_value(), c.hinted);
    if (!hint) continue;
    EXPECT_EQ(hint->ring, c.ring);
    EXPECT_EQ(hint->from, c.from);
  }
}

TEST(MeridianHint, SaysWhereTheRingJumps) {
  const MeridianHint hint{0, 3, {179.5, 65}, {-179.5, 65.5}};
  EXPECT_EQ(describe(hint),
            "ring 0 steps 359 in x from point 3 (179.5, 65) to the next (-179.5, 65.5)");
}

// Sums used to check a filling: the added triangles' areas, and GEOS's area
// of what the module's and the added triangles together leave uncovered.
double triangle_area(const _point2d& a, const _point2d& b, const _point2d& c) {
  return ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
}

std::vector<_point2d> all_points(const std::vector<Ring>& rings) {
  std::vector<_point2d> points;
  for (const Ring& ring : rings) points.insert(points.end(), ring.begin(), ring.end());
  return points;
}

double uncovered_after(GeosContext& geos, const std::vector<Ring>& rings,
                       const std::vector<_point2d>& points,
                       const std::vector<host::Triangle>& triangles) {
  GeosContext::Geometry rest = geos.polygon(rings);
  for (const host::Triangle& t : triangles) {
    const GeosContext::Geometry piece =
        geos.polygon({{points[static_cast<std::size_t>(t.a)], points[static_cast<std::size_t>(t.b)],
                       points[static_cast<std::size_t>(t.c)]}});
    rest = geos.own(GEOSDifference_r(geos.handle(), rest.get(), piece.get()), "difference");
  }
  return geos.area(rest.get());
}

struct FillCase {
  std::string name;
  std::vector<Ring> rings;
  std::vector<host::Triangle> module;  // the module's triangles as given
  double gap;                          // the area filling adds
  double excess;                       // covered twice or outside
};

TEST(FillGaps, AddsWhatIsUncoveredAndMeasuresWhatIsTooMuch) {
  const Ring notched{{0, 0}, {4, 0}, {4, 4}, {2, 3}, {0, 4}};
  const std::vector<FillCase> cases = {
      {"ExactCover", {square}, {{0, 1, 2}, {0, 2, 3}}, 0, 0},
      {"HalfMissing", {square}, {{0, 1, 2}}, 8, 0},
      {"HalfMissingClockwise", {{{0, 4}, {4, 4}, {4, 0}, {0, 0}}}, {{0, 1, 2}}, 8, 0},
      {"NothingGiven", {square}, {}, 16, 0},
      // One triangle side spans three points on a horizontal line: exact.
      {"SideSpansPointsInALine",
       {{{0, 0}, {2, 0}, {4, 0}, {4, 4}, {0, 4}}},
       {{0, 2, 3}, {0, 3, 4}},
       0,
       0},
      {"GapAroundAHole",
       {square, {{1, 1}, {1, 3}, {3, 3}, {3, 1}}},
       {{0, 1, 4}, {1, 7, 4}, {1, 2, 7}, {2, 6, 7}},
       6,
       0},
      // The second triangle covers the notch, outside the polygon.
      {"TriangleOverTheNotch", {notched}, {{0, 1, 2}, {0, 2, 4}}, 0, 2},
      // A concave quadrilateral cut along its outer diagonal: a triangle
      // wound the other way, twice over a place outside.
      {"CutAlongTheOuterDiagonal",
       {{{0, 0}, {4, 0}, {4, 4}, {3, 1}}},
       {{0, 1, 2}, {0, 2, 3}},
       0,
       8},
      // A place covered two or three times: its sides are left over more than once.
      {"TriangleTwiceAndAGap", {square}, {{0, 1, 2}, {0, 1, 2}}, 8, 8},
      {"TriangleThriceAndAGap", {square}, {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}}, 8, 16},
      // Wound against the outer ring, so only the overlay can tell.
      {"ReversedTriangleAndAGap",
       {{{0, 0}, {4, 0}, {4, 4}, {2, 4}, {0, 4}}},
       {{0, 1, 2}, {0, 4, 3}},
       4,
       0},
  };
  GeosContext geos;
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<_point2d> points = all_points(c.rings);
    const Filling f = fill_gaps(geos, c.rings, points, c.module);
    EXPECT_NEAR(f.gap, c.gap, 1e-12);
    EXPECT_NEAR(f.excess, c.excess, 1e-12);
    EXPECT_TRUE(f.points.empty());
    const double outer_sign = ring_area(c.rings[0]) > 0 ? 1 : -1;
    double added = 0;
    for (const host::Triangle& t : f.triangles) {
      const double a = triangle_area(points[static_cast<std::size_t>(t.a)],
                                     points[static_cast<std::size_t>(t.b)],
                                     points[static_cast<std::size_t>(t.c)]);
      EXPECT_GT(a * outer_sign, 0) << "wound against the outer ring";
      added += std::abs(a);
    }
    EXPECT_EQ(added, c.gap) << "an added triangle overlaps, or some gap is left";
    std::vector<host::Triangle> all = c.module;
    all.insert(all.end(), f.triangles.begin(), f.triangles.end());
    EXPECT_EQ(uncovered_after(geos, c.rings, points, all), 0);
  }
}

// A polygon whose gap the module leaves on real map data: three corners on
// one horizontal line, the middle one reflex.
TEST(FillGaps, MapPolygonWithThreeCornersOnALine) {
  const std::vector<Ring> rings{{{-59.78759787597876, 43.93887446983845},
                                 {-59.920799207992076, 43.90415440076276},
                                 {-60.0360003600036, 43.905890404216564},
                                 {-60.11520115201152, 43.93887446983845},
                                 {-60.11880118801187, 43.95276249746874},
                                 {-59.93519935199352, 43.93887446983845},
                                 {-59.86679866798667, 43.947554487107396},
                                 {-59.72639726397263, 44.00310659762849}}};
  // The module's triangles for it, as it gives them.
  const std::vector<host::Triangle> module{{5, 6, 0}, {6, 7, 0}, {3, 0, 2}, {1, 2, 0}};
  GeosContext geos;
  const std::vector<_point2d> points = all_points(rings);
  const Filling f = fill_gaps(geos, rings, points, module);
  ASSERT_EQ(f.triangles.size(), 1u);
  EXPECT_EQ(f.excess, 0);
  EXPECT_GT(f.gap, 0);
  std::vector<host::Triangle> all = module;
  all.push_back(f.triangles[0]);
  EXPECT_EQ(uncovered_after(geos, rings, points, all), 0);
}

// The exact sign against one computed in integers: coordinates that are
// whole multiples of 2^-30 below 2^20 are doubles exactly, their scaled
// differences and products fit in 128 bits, and near the line the plain
// double formula rounds them wrong.
TEST(ExactOrientation, AgreesWithIntegerArithmeticNearTheLine) {
  __extension__ typedef __int128 Wide;
  testing::Draw draw(20261224);
  const auto units = [&draw] { return static_cast<int64_t>(draw.between(-1, 1) * 0x1p45); };
  int plain_wrong = 0;
  for (int k = 0; k < 20000; ++k) {
    int64_t u[6];
    for (int64_t& v : u) v = units();
    if (k % 2 == 0) {
      // c on the line through a and b, give or take a unit.
      const int64_t t = draw.below(5) - 2;
      u[4] = u[0] + t * (u[2] - u[0]) + (draw.below(3) - 1);
      u[5] = u[1] + t * (u[3] - u[1]) + (draw.below(3) - 1);
    }
    const Wide bx = u[2] - u[0], by = u[3] - u[1], cx = u[4] - u[0], cy = u[5] - u[1];
    const Wide det = bx * cy - cx * by;
    const int expected = det > 0 ? 1 : det < 0 ? -1 : 0;
    const auto point = [](int64_t x, int64_t y) {
      return _point2d{static_cast<double>(x) * 0x1p-30, static_cast<double>(y) * 0x1p-30};
    };
    const _point2d a = point(u[0], u[1]), b = point(u[2], u[3]), c = point(u[4], u[5]);
    const std::optional<int> side = exact_orientation(a, b, c);
    ASSERT_TRUE(side.has_value());
    ASSERT_EQ(*side, expected) << "case " << k << ": " << u[0] << " " << u[1] << " " << u[2] << " "
                               << u[3] << " " << u[4] << " " << u[5];
    const double plain = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    plain_wrong += (plain > 0 ? 1 : plain < 0 ? -1 : 0) != expected;
  }
  EXPECT_GT(plain_wrong, 0) << "the cases never reach where the plain formula fails";
}

TEST(ExactOrientation, RefusesWhereProductsLeaveTheRange) {
  EXPECT_EQ(exact_orientation({0, 0}, {1, 0}, {0, 1}), 1);
  EXPECT_EQ(exact_orientation({0, 0}, {0, 1}, {1, 0}), -1);
  EXPECT_EQ(exact_orientation({0, 0}, {1, 1}, {3, 3}), 0);
  EXPECT_FALSE(exact_orientation({0, 0}, {1e300, 0}, {0, 1}).has_value());
  EXPECT_FALSE(exact_orientation({0, 0}, {1e-300, 0}, {0, 1}).has_value());
}

struct RepairCase {
  std::string name;
  std::vector<Ring> rings;
  std::vector<std::string> ids;  // of the polygons that come out
  bool changed;
  bool warned;
};

TEST(MakeValid, RepairsInvalidPolygonsIntoPartsOfTheirOwn) {
  const std::vector<RepairCase> cases = {
      {"Valid", {square}, {"p"}, false, false},
      {"Bowtie", {{{0, 0}, {4, 4}, {4, 0}, {0, 4}}}, {"p#1", "p#2"}, true, false},
      {"HoleOutsideShell", {square, {{5, 5}, {6, 5}, {6, 6}}}, {"p#1", "p#2"}, true, false},
      {"HolesSharingASide",
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
        {{1, 1}, {3, 1}, {3, 3}, {1, 3}},
        {{3, 1}, {5, 1}, {5, 3}, {3, 3}}},
       {"p"},
       true,
       false},
      // A ring folded flat leaves no area to keep.
      {"Flat", {{{0, 0}, {4, 0}, {2, 0}}}, {"p"}, false, true},
      {"TwoPointRing", {{{0, 0}, {4, 0}}}, {"p"}, false, true},
      // GEOS's arithmetic overflows too: it would keep one lobe, or on other
      // such shapes never finish.
      {"AreaBeyondDouble", {{{0, 0}, {4e154, 4e154}, {4e154, 0}, {0, 4e154}}}, {"p"}, false, true},
  };
  GeosContext geos;
  for (const RepairCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Diagnostic> notes;
    const Repair repair = make_valid(geos, {"in.json", "p", "feature 3", c.rings}, notes);
    std::vector<std::string> ids;
    for (const Polygon& part : repair.parts) {
      ids.push_back(part.id);
      EXPECT_EQ(check_validity(geos, part.rings).state,
                c.changed ? Validity::State::valid : check_validity(geos, c.rings).state);
    }
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(!repair.note.empty(), c.changed) << repair.note;
    ASSERT_EQ(notes.size(), c.warned ? 1u : 0u);
    if (c.warned) {
      EXPECT_NE(notes[0].message.find("in.json: feature 3: --make-valid"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace polytess::cli
