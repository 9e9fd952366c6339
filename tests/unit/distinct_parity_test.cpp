// The parity of the distinct crossings, counted pairwise for a few and by
// sorting past them; both ways must count -0 and +0 once and equal values
// wherever they stand.
#include "tess/distinct_parity.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct ParityCase {
  std::string name;
  std::vector<double> values;
  bool odd;
  friend void PrintTo(const ParityCase& c, std::ostream* os) { *os << c.name; }
};

constexpr size_t kPairs = kDistinctByPairsUpTo;

// 0, 1, ..., distinct - 1, then the same again: each value twice, the two
// copies apart.
std::vector<double> each_twice(size_t distinct) {
  std::vector<double> values;
  for (int round = 0; round < 2; ++round) {
    for (size_t v = 0; v < distinct; ++v) values.push_back(static_cast<double>(v));
  }
  return values;
}

// n values, descending, with -0 first and +0 last among them.
std::vector<double> both_zeros_among(size_t n) {
  std::vector<double> values{-0.0};
  for (size_t v = n - 2; v > 0; --v) values.push_back(static_cast<double>(v));
  values.push_back(0.0);
  return values;
}

constexpr bool odd(size_t distinct) { return distinct % 2 == 1; }

std::vector<double> with(std::vector<double> values, double more) {
  values.push_back(more);
  return values;
}

class OddDistinctTest : public testing::TestWithParam<ParityCase> {};

TEST_P(OddDistinctTest, CountsEachDistinctValueOnce) {
  ParityCase c = GetParam();
  EXPECT_EQ(odd_distinct(c.values.data(), c.values.size()), c.odd);
}

INSTANTIATE_TEST_SUITE_P(
    PairsAndSorted, OddDistinctTest,
    testing::Values(ParityCase{"None", {}, false}, ParityCase{"One", {2.5}, true},
                    ParityCase{"TwoEqual", {2.5, 2.5}, true},
                    ParityCase{"TwoApart", {2.5, -1}, false},
                    ParityCase{"TwoZerosOfBothSigns", {0.0, -0.0}, true},
                    ParityCase{"ZerosOfBothSigns", {-0.0, 1, 0.0}, false},
                    ParityCase{"ApartCopiesFew", each_twice(kPairs / 2), odd(kPairs / 2)},
                    ParityCase{"ApartCopiesFewAndOneMore", with(each_twice(kPairs / 2 - 1), 99),
                               odd(kPairs / 2)},
                    // Past the pairs: unsorted, the copies would count apart.
                    ParityCase{"ApartCopiesMany", each_twice(kPairs / 2 + 1), odd(kPairs / 2 + 1)},
                    ParityCase{"ApartCopiesManyAndOneMore", with(each_twice(kPairs / 2 + 1), 99),
                               odd(kPairs / 2 + 2)},
                    ParityCase{"OneValueMany", std::vector<double>(kPairs + 5, -3.0), true},
                    // -0 and +0 are one crossing; sorting leaves them in either order.
                    ParityCase{"ZerosOfBothSignsFew", both_zeros_among(kPairs), odd(kPairs - 1)},
                    ParityCase{"ZerosOfBothSignsMany", both_zeros_among(kPairs + 2),
                               odd(kPairs + 1)},
                    ParityCase{"ZerosOfBothSignsManyAndOneMore",
                               with(both_zeros_among(kPairs + 2), 0.5), odd(kPairs + 2)}),
    [](const testing::TestParamInfo<ParityCase>& info) { return info.param.name; });

}  // namespace
