// The triangle list: NewT's winding rule, _NewT's plain order,
// the list order and count, IsT, and an exhausted pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/boundary_raw.h"
#include "support/local_ttri.h"
#include "tess/ttri.h"

namespace {

using polytess::testing::LocalTtri;
namespace raw = polytess::testing::raw;

// Used as a coordinate of point 4, it makes D a NaN, which is neither above, below nor equal to 0.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// For points 5 to 7, D is (1 + kEps) * (1 - kEps) - 1 * 1. The first product is exactly 1 - 2^-60,
// which rounds to 1 in a double, so D is 0 unless the product is fused with the subtraction.
constexpr double kEps = 0x1p-30;

// Index 0..2: D = +1 for (0, 1, 2) and -1 for (0, 2, 1); 3 collinear with 0
// and 1; 4 has a NaN; 5..7 a triple whose D rounds to exactly 0 when the two
// products are formed separately, but is -2^-60 when fused.
const _point2d kPoints[] = {
    {0, 0}, {1, 0}, {0, 1}, {2, 0}, {kNaN, 1}, {0, 0}, {1 + kEps, 1}, {1, 1 - kEps},
};

// Equality is by position, so (0, 1, 2) and (1, 2, 0) differ and a test can check the stored
// order.
struct Triple {
  int a, b, c;
  friend bool operator==(const Triple&, const Triple&) = default;
};

std::string show(const Triple& t) {
  return "(" + std::to_string(t.a) + ", " + std::to_string(t.b) + ", " + std::to_string(t.c) + ")";
}

Triple stored(const k5_TRIANGLE* t) {
  const auto r = raw::read_record(t);
  return {r.a, r.b, r.c};
}

struct WindingCase {
  const char* what;
  int winding;
  Triple in;
  bool reversed;  // stored as c, b, a
};

// A triple is turned when the code of D differs from the wanted winding, the code being 2 for D >=
// 0 and 1 otherwise. So D = 0 is kept under winding 2 and turned under 1, and a NaN does the
// opposite.
const WindingCase kWindingCases[] = {
    {"winding 2, D > 0", 2, {0, 1, 2}, false},
    {"winding 2, D < 0", 2, {0, 2, 1}, true},
    {"winding 2, D = 0", 2, {0, 1, 3}, false},
    {"winding 2, NaN", 2, {0, 1, 4}, true},
    {"winding 2, D rounds to 0", 2, {5, 6, 7}, false},
    {"winding 1, D > 0", 1, {0, 1, 2}, true},
    {"winding 1, D < 0", 1, {0, 2, 1}, false},
    {"winding 1, D = 0", 1, {0, 1, 3}, true},
    {"winding 1, NaN", 1, {0, 1, 4}, false},
    {"winding 1, D rounds to 0", 1, {5, 6, 7}, true},
    {"winding 2, equal indices", 2, {1, 1, 2}, false},
    {"winding 1, equal indices", 1, {2, 0, 2}, true},
};

TEST(TriangleList, NewTWindingRule) {
  for (const WindingCase& c : kWindingCases) {
    SCOPED_TRACE(c.what);
    // A new list for each row, so that a count of 1 and a null link hold every time.
    LocalTtri t;
    t.prepare(kPoints);
    t->winding = c.winding;
    k5_TRIANGLE* rec = t->NewT(c.in.a, c.in.b, c.in.c);
    ASSERT_NE(rec, nullptr);
    // Turning exchanges the two outer indices and leaves the middle one in place.
    const Triple want = c.reversed ? Triple{c.in.c, c.in.b, c.in.a} : c.in;
    EXPECT_EQ(stored(rec), want) << "stored " << show(stored(rec)) << ", want " << show(want);
    EXPECT_EQ(t->tri_list, rec);
    EXPECT_EQ(t->tri_count, 1);
    EXPECT_EQ(raw::read_record(rec).next, nullptr);
    EXPECT_EQ(raw::read_record(rec).flags, 0);
    EXPECT_EQ(t->winding, c.winding);
  }
}

TEST(TriangleList, NewTAllocatesOneRecordOf21Bytes) {
  LocalTtri t;
  auto& pool = t.prepare(kPoints);
  t->winding = 2;
  // Recording starts after prepare, so the list holds just the requests of the two calls below:
  // one block each, with no padding to a rounder size.
  pool.record_sizes(true);
  ASSERT_NE(t->NewT(0, 1, 2), nullptr);
  ASSERT_NE(t->_NewT(0, 1, 2), nullptr);
  EXPECT_EQ(pool.recorded_sizes(), (std::vector<size_t>{21, 21}));
}

// Neither the winding nor the points may influence the order: the clockwise, NaN and
// repeated-index triples come back as given under both windings.
TEST(TriangleList, PlainNewTStoresInArgumentOrder) {
  LocalTtri t;
  t.prepare(kPoints);
  for (int winding : {1, 2}) {
    t->winding = winding;
    for (const Triple& in : {Triple{0, 1, 2}, Triple{0, 2, 1}, Triple{0, 1, 4}, Triple{7, 7, 7}}) {
      k5_TRIANGLE* rec = t->_NewT(in.a, in.b, in.c);
      ASSERT_NE(rec, nullptr);
      EXPECT_EQ(stored(rec), in) << show(in) << " with winding " << winding;
    }
  }
}

TEST(TriangleList, ListOrderAndCount) {
  LocalTtri t;
  t.prepare(kPoints);
  t->winding = 2;
  EXPECT_EQ(t->tri_list, nullptr);
  std::vector<k5_TRIANGLE*> made;
  for (int i = 0; i < 6; ++i) {
    // Alternating the two makers shows that both put their record at the head of the same list and
    // raise the same count.
    k5_TRIANGLE* rec = (i % 2 == 0) ? t->_NewT(i, i + 1, i + 2) : t->NewT(0, 1, 2);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(t->tri_list, rec);
    EXPECT_EQ(t->tri_count, i + 1);
    const auto r = raw::read_record(rec);
    EXPECT_EQ(r.next, made.empty() ? nullptr : reinterpret_cast<const unsigned char*>(made.back()));
    EXPECT_EQ(r.flags, 0);
    made.push_back(rec);
  }
  // Newest first, ending in null.
  const auto list = raw::read_list(t->tri_list);
  ASSERT_EQ(list.size(), made.size());
  const unsigned char* at = reinterpret_cast<const unsigned char*>(t->tri_list);
  for (size_t n = 0; n < list.size(); ++n) {
    // The address is compared before stepping, and the next one comes from the copied record, so a
    // broken link shows at the position where it occurs.
    EXPECT_EQ(at, reinterpret_cast<const unsigned char*>(made[made.size() - 1 - n]));
    at = list[n].next;
  }
  EXPECT_EQ(at, nullptr);
}

// The module clears every block itself: dirty pool memory gives clean records.
TEST(TriangleList, RecordsAreClearedInDirtyMemory) {
  LocalTtri t;
  auto& pool = t.prepare(kPoints);
  // The block is larger than the two records together, so after the reset both land in memory
  // filled with 0xa5. A field left uncleared would then read as nonzero.
  void* junk = pool.Alloc(1024);
  ASSERT_NE(junk, nullptr);
  std::memset(junk, 0xa5, 1024);
  pool.Reset();
  t->winding = 2;
  k5_TRIANGLE* first = t->_NewT(0, 1, 2);
  k5_TRIANGLE* second = t->NewT(0, 1, 2);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(static_cast<void*>(first), junk);  // the pool did hand out the dirty block
  EXPECT_EQ(raw::read_record(first).next, nullptr);
  EXPECT_EQ(raw::read_record(first).flags, 0);
  EXPECT_EQ(raw::read_record(second).flags, 0);
}

TEST(TriangleList, IsTOnAnEmptyList) {
  LocalTtri t;
  t.prepare(kPoints);
  EXPECT_FALSE(t->IsT(0, 1, 2));
  EXPECT_FALSE(t->IsT(0, 0, 0));
}

TEST(TriangleList, IsTFindsAnyOrder) {
  LocalTtri t;
  t.prepare(kPoints);
  t->winding = 2;
  ASSERT_NE(t->NewT(0, 2, 1), nullptr);  // D < 0: stored as (1, 2, 0)
  ASSERT_EQ(stored(t->tri_list), (Triple{1, 2, 0}));
  // next_permutation stops after the last order, so the start must be the ascending one for all
  // six to be visited.
  std::vector<int> perm{0, 1, 2};
  do {
    EXPECT_TRUE(t->IsT(perm[0], perm[1], perm[2])) << perm[0] << perm[1] << perm[2];
  } while (std::next_permutation(perm.begin(), perm.end()));
  // The first three queries each hold two recorded indices and one foreign one: two matches must
  // not be enough.
  EXPECT_FALSE(t->IsT(0, 1, 3));
  EXPECT_FALSE(t->IsT(3, 1, 2));
  EXPECT_FALSE(t->IsT(0, 3, 2));
  EXPECT_FALSE(t->IsT(5, 6, 7));
}

TEST(TriangleList, IsTWalksTheWholeList) {
  LocalTtri t;
  t.prepare(kPoints);
  ASSERT_NE(t->_NewT(10, 11, 12), nullptr);  // the oldest, at the tail
  // These indices lie far beyond kPoints. That works because _NewT and IsT treat them as plain
  // numbers and look up no coordinates.
  for (int i = 0; i < 20; ++i) ASSERT_NE(t->_NewT(100 + i, 200 + i, 300 + i), nullptr);
  EXPECT_TRUE(t->IsT(12, 10, 11));
  EXPECT_TRUE(t->IsT(319, 219, 119));  // the head
  EXPECT_TRUE(t->IsT(105, 305, 205));
  EXPECT_FALSE(t->IsT(10, 11, 13));
  // All three indices must be found in one record; matches must not add up across records.
  EXPECT_FALSE(t->IsT(100, 201, 300));  // each index in some record, all three in none
  EXPECT_EQ(t->tri_count, 21);
}

// IsT asks for each index whether the record holds it, without pairing them off. So (4, 4, 7)
// matches (4, 7, 9) although 9 was never asked for, and a true answer does not prove that the
// queried triangle itself was recorded.
TEST(TriangleList, IsTWithARepeatedIndexMatchesAnyRecordHoldingBoth) {
  LocalTtri t;
  t.prepare(kPoints);
  ASSERT_NE(t->_NewT(4, 7, 9), nullptr);
  for (const Triple& q : {Triple{4, 4, 7}, Triple{7, 7, 4}, Triple{9, 4, 9}, Triple{7, 9, 9},
                          Triple{4, 4, 4}, Triple{9, 9, 9}}) {
    EXPECT_TRUE(t->IsT(q.a, q.b, q.c)) << show(q);
  }
  for (const Triple& q : {Triple{4, 4, 5}, Triple{5, 7, 7}, Triple{8, 8, 8}}) {
    EXPECT_FALSE(t->IsT(q.a, q.b, q.c)) << show(q);
  }
}

TEST(TriangleList, ExhaustedPoolLeavesListAndCountUnchanged) {
  for (bool winding_variant : {false, true}) {
    SCOPED_TRACE(winding_variant ? "NewT" : "_NewT");
    LocalTtri t;
    auto& pool = t.prepare(kPoints);
    t->winding = 2;
    k5_TRIANGLE* kept = t->_NewT(0, 1, 2);
    ASSERT_NE(kept, nullptr);
    // Allocations are numbered from the last reset, so this makes the very next one fail, and
    // those after it too.
    pool.fail_from(pool.allocs_since_reset() + 1);
    // Repeated tries show that a failed call leaves no trace which a later one could trip over.
    for (int i = 0; i < 3; ++i) {
      k5_TRIANGLE* rec = winding_variant ? t->NewT(0, 2, 1) : t->_NewT(0, 2, 1);
      EXPECT_EQ(rec, nullptr);
      EXPECT_EQ(t->tri_list, kept);
      EXPECT_EQ(t->tri_count, 1);
    }
    EXPECT_EQ(raw::read_list(t->tri_list).size(), 1u);
    // Zero switches the failures off. The next record must then join the kept one, bringing the
    // count to 2.
    pool.fail_from(0);
    EXPECT_NE(t->NewT(0, 2, 1), nullptr);
    EXPECT_EQ(t->tri_count, 2);
  }
}

// With no earlier record to fall back on, a failure must leave the head null and the count 0, so
// that IsT still sees an empty list.
TEST(TriangleList, ExhaustedPoolOnTheFirstRecord) {
  LocalTtri t;
  auto& pool = t.prepare(kPoints);
  pool.fail_from(1);
  t->winding = 1;
  EXPECT_EQ(t->NewT(0, 1, 2), nullptr);
  EXPECT_EQ(t->_NewT(0, 1, 2), nullptr);
  EXPECT_EQ(t->tri_list, nullptr);
  EXPECT_EQ(t->tri_count, 0);
  EXPECT_FALSE(t->IsT(0, 1, 2));
}

}  // namespace
