// Areas, coverage and the summary that names badly covered polygons.
#include "cli/stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace polytess::cli {
namespace {

Polygon square_with_hole() {
  return {
      "in", "plate", "here", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 1}, {1, 2}, {2, 2}, {2, 1}}}};
}

TEST(Areas, OuterLessHolesWhateverTheWinding) {
  struct Case {
    Ring outer;
    Ring hole;
    double expected;
  };
  const std::vector<Case> cases = {
      {{{0, 0}, {4, 0}, {4, 4}, {0, 4}},
       {{1, 1}, {1, 2}, {2, 2}, {2, 1}},
       15},  // ccw outer, cw hole
      {{{0, 4}, {4, 4}, {4, 0}, {0, 0}},
       {{1, 1}, {2, 1}, {2, 2}, {1, 2}},
       15},                                                      // cw outer, ccw hole
      {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{0, 0}, {1, 1}}, 16},  // a degenerate hole
  };
  for (const Case& c : cases) {
    EXPECT_EQ(polygon_area({"in", "p", "here", {c.outer, c.hole}}), c.expected);
  }
  EXPECT_EQ(ring_area({{0, 0}, {4, 0}, {4, 4}, {0, 4}}), 16);
  EXPECT_EQ(ring_area({{0, 4}, {4, 4}, {4, 0}, {0, 0}}), -16);
}

TEST(Areas, RelativeDeviation) {
  EXPECT_EQ(relative_deviation(15, 15), 0);
  EXPECT_EQ(relative_deviation(12, 16), -0.25);
  EXPECT_EQ(relative_deviation(4, -2), 3);  // holes larger than the outer ring
  // No area, no deviation: a bowtie's lobes cancel, whatever covers them.
  EXPECT_TRUE(std::isnan(relative_deviation(0, 0)));
  EXPECT_TRUE(std::isnan(relative_deviation(1, 0)));
}

// Far from the origin the products of the coordinates lose the ring's own
// size; summed from the ring's first point they keep it.
TEST(Areas, FarFromTheOriginKeepTheirSize) {
  const double far = 0x1p60;
  const Ring square{{far, far}, {far + 4096, far}, {far + 4096, far + 4096}, {far, far + 4096}};
  EXPECT_EQ(ring_area(square), 4096.0 * 4096.0);
  EXPECT_EQ(polygon_area({"in", "far", "here", {square}}), 4096.0 * 4096.0);
}

TEST(Areas, CoveredAreaIgnoresTriangleWinding) {
  const FlatPolygon flat{{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {4}};
  EXPECT_EQ(covered_area(flat, {{0, 1, 2}, {0, 3, 2}}), 16);
}

// The real module covers the plate exactly; these outcomes stand for one that
// misses a triangle, one that covers too much and one that failed.
TEST(Stats, SummaryNamesPolygonsNotCovered) {
  const std::vector<Polygon> polygons{
      {"a.json", "exact", "p", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}}},
      {"a.json", "short", "p", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}}},
      {"a.json", "over", "p", {{{0, 0}, {4, 0}, {4, 4}}}},
      {"b.json", "broken", "p", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}}},
  };
  std::vector<FlatPolygon> flats;
  for (const Polygon& p : polygons) flats.push_back(flatten(p));
  std::vector<Outcome> outcomes(4);
  for (Outcome& o : outcomes) {
    o.code = K5_OK;
    o.done = true;
  }
  outcomes[0].triangles = {{0, 1, 2}, {0, 2, 3}};
  outcomes[1].triangles = {{0, 1, 2}};
  outcomes[2].triangles = {{0, 1, 2}, {0, 1, 2}};
  outcomes[3].code = K5_OUT_OF_MEMORY;
  std::ostringstream out;
  write_stats(out, polygons, flats, outcomes, std::chrono::milliseconds(5));
  const std::string text = out.str();
  const std::string summary = text.substr(text.find("3 polygon(s) not covered by their triangles"));
  EXPECT_NE(summary.find("a.json: short: triangles cover 50% less"), std::string::npos) << text;
  EXPECT_NE(summary.find("a.json: over: triangles cover 100% more"), std::string::npos) << text;
  EXPECT_NE(summary.find("b.json: broken: the module returned error code -12 (out of memory)"),
            std::string::npos)
      << text;
  EXPECT_EQ(summary.find("exact"), std::string::npos) << text;
  EXPECT_NE(text.find("total (4 polygons)"), std::string::npos) << text;
}

// The check's findings split the totals and are named at the end; a
// polygon of no area is undefined, not infinitely off.
TEST(Stats, SummaryTellsValidFromInvalidAndUnderFromOver) {
  const std::vector<Polygon> polygons{
      {"a.json", "square", "p", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}}},
      {"a.json", "bowtie", "p", {{{0, 0}, {4, 4}, {4, 0}, {0, 4}}}},
      {"a.json", "short", "p", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}}},
      {"a.json", "over", "p", {{{0, 0}, {4, 0}, {4, 4}}}},
  };
  std::vector<FlatPolygon> flats;
  for (const Polygon& p : polygons) flats.push_back(flatten(p));
  std::vector<Outcome> outcomes(4);
  for (Outcome& o : outcomes) {
    o.code = K5_OK;
    o.done = true;
    o.diagnosis.validity.state = Validity::State::valid;
  }
  outcomes[0].triangles = {{0, 1, 2}, {0, 2, 3}};
  outcomes[1].triangles = {{0, 2, 3}, {0, 1, 2}};
  outcomes[1].diagnosis.validity = {Validity::State::invalid, "Self-intersection", _point2d{2, 2}};
  outcomes[2].triangles = {{0, 1, 2}};
  outcomes[3].triangles = {{0, 1, 2}, {0, 1, 2}};
  std::ostringstream out;
  write_stats(out, polygons, flats, outcomes, std::chrono::milliseconds(5));
  const std::string text = out.str();
  EXPECT_EQ(text.find("inf"), std::string::npos) << text;
  EXPECT_NE(text.find("undefined"), std::string::npos) << text;
  EXPECT_NE(text.find("  valid (3)"), std::string::npos) << text;
  EXPECT_NE(text.find("  invalid (1)"), std::string::npos) << text;
  EXPECT_NE(text.find("a.json: bowtie: Self-intersection at (2, 2)"), std::string::npos) << text;
  EXPECT_NE(text.find("(1 with an undefined deviation, 1 under-covered, 1 over-covered)"), std::string::npos) << text;
  EXPECT_NE(text.find("a.json: bowtie: its area is 0, so the deviation is undefined"),
            std::string::npos)
      << text;
}

TEST(Stats, SummarySaysWhenAllIsCovered) {
  const std::vector<Polygon> polygons{square_with_hole()};
  const std::vector<FlatPolygon> flats{flatten(polygons[0])};
  std::vector<Outcome> outcomes(1);
  outcomes[0] = {
      K5_OK,
      {{2, 3, 6}, {6, 3, 5}, {5, 3, 4}, {2, 6, 1}, {6, 7, 1}, {7, 4, 1}, {1, 4, 0}, {4, 3, 0}},
      std::chrono::nanoseconds(0),
      true,
      "",
      {}};
  std::ostringstream out;
  write_stats(out, polygons, flats, outcomes, std::chrono::milliseconds(1));
  EXPECT_NE(out.str().find("every polygon is covered"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace polytess::cli
