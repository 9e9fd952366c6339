// The host layer's checked call: contour lengths that would make the module
// read past the points are refused before the module is called. Under the
// sanitizer build a length that slipped through would be caught reading
// past the array.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/loader.h"

namespace {

using polytess::host::HostApi;
using polytess::host::lengths_fit;
using polytess::host::Module;
using polytess::host::Tesselator;

// The first entry of counts is the outer contour, the others are holes, and fit is the answer
// expected from lengths_fit.
struct LengthsCase {
  std::string name;
  std::size_t points;
  std::vector<unsigned int> counts;
  bool fit;
};

// A length is read as a signed number and takes at least one point, and the sum must not exceed
// the points. In the last case 3 + 2 + 2 + 1 + 1 + 1 = 10 against 9 points, so it is refused,
// though the plain sum of 8 would fit.
const std::vector<LengthsCase> lengths_cases = {
    {"OuterOnly", 5, {5}, true},
    {"OuterLongerThanThePoints", 4, {5}, false},
    {"OuterAndHoleExactly", 8, {4, 4}, true},
    {"HoleReachingPastTheEnd", 8, {4, 5}, false},
    {"EmptyOuterCountsAsOnePoint", 4, {0, 4}, false},
    {"EmptyHoleCountsAsOnePoint", 4, {4, 0}, false},
    {"EmptyOuterWithNoPoints", 0, {0}, false},
    {"EmptyOuterWithOnePoint", 1, {0}, true},
    {"OnePointContours", 3, {1, 1, 1}, true},
    {"TwoPointHoleTakesTwo", 5, {3, 2}, true},
    {"NegativeWhenSignedCountsAsOne", 1, {0xFFFFFFFFu}, true},
    {"LargestSignedLength", 4, {0x7FFFFFFFu}, false},
    {"ManyContoursAddUpPastTheEnd", 9, {3, 2, 2, 0, 0, 1}, false},
};

void PrintTo(const LengthsCase& c, std::ostream* out) { *out << c.name; }

class Lengths : public ::testing::TestWithParam<LengthsCase> {
 protected:
  static std::vector<_point2d> points(std::size_t n) {
    std::vector<_point2d> out;
    // The coordinates are arbitrary and repeat, point 4 being (1, 1) like point 1: the length
    // check depends on the number of points alone.
    for (std::size_t i = 0; i < n; ++i)
      out.push_back({static_cast<double>(i % 3), static_cast<double>(i * i % 5)});
    return out;
  }
};

TEST_P(Lengths, AreCheckedAsTheModuleCountsThem) {
  const LengthsCase& c = GetParam();
  EXPECT_EQ(lengths_fit(points(c.points), c.counts), c.fit);
}

// A refused call never reaches the module, so it makes no pool.
TEST_P(Lengths, ThatDoNotFitNeverReachTheModule) {
  const LengthsCase& c = GetParam();
  HostApi host;
  const Module module{POLYTESS_MODULE_PATH, host};
  // The object must be new for each case, since a pool left by an earlier accepted call would
  // defeat the null check below.
  Tesselator tesselator(module);
  const std::vector<_point2d> exact = points(c.points);
  const polytess::host::Result result = tesselator.tesselate(exact, c.counts);
  if (c.fit) {
    EXPECT_EQ(result.code, K5_OK);
    for (const auto& t : result.triangles) {
      // The cast turns a negative index into a huge value, so this one comparison catches both
      // ends of the range.
      for (const int32_t i : {t.a, t.b, t.c}) EXPECT_LT(static_cast<std::size_t>(i), c.points);
    }
  } else {
    EXPECT_EQ(result.code, K5_INVALID_ARGUMENT);
    EXPECT_EQ(tesselator.pool(), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Host, Lengths, ::testing::ValuesIn(lengths_cases),
                         [](const auto& info) { return info.param.name; });

TEST(ResultCodes, ComeWithTheirMeaning) {
  EXPECT_EQ(polytess::host::describe_result(1), "1 (success)");
  EXPECT_EQ(polytess::host::describe_result(-9), "-9 (invalid argument)");
  EXPECT_EQ(polytess::host::describe_result(-12), "-12 (out of memory)");
  EXPECT_EQ(polytess::host::describe_result(-4), "-4 (not supported)");
  // An unknown code still shows its number.
  EXPECT_EQ(polytess::host::describe_result(-7), "-7 (not a result code of the module)");
}

}  // namespace
