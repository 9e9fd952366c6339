// Tesselate's first stage through the real module: the argument
// checks, the pool, the quadrilateral shortcut and the output records, read
// by offset as a host reads them.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/boundary_host.h"
#include "support/boundary_raw.h"

namespace {

using polytess::host::HostPool;
using polytess::host::Tesselator;
using polytess::host::Triangle;
using polytess::testing::host_calls;
using polytess::testing::HostCalls;
using polytess::testing::ModuleTest;
namespace raw = polytess::testing::raw;

// NaN and infinity feed the quadrilateral table. NaN compares false even with itself, so a shape
// test run on such points would give unreliable answers, which makes them a good probe for code
// that should not test the shape at all.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const std::vector<_point2d> kSquare{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
// Output variables start from these values so that an untouched output can be told from one that
// was written. A plain null or 0 would not do, since a call that cleared its outputs before
// failing would then look the same as one that left them alone.
auto* const kHeadSentinel = reinterpret_cast<k5_TRIANGLE*>(uintptr_t{0xdeadbee0});
constexpr unsigned int kCountSentinel = 0xc0ffee;

// Each test drives a Tesselator made from the fixture's module and then checks three things: the
// return code with the two outputs, the linked records, and the counters of the host and its pool.
// The counters show when a pool is created, reset or asked for memory. The pool belongs to the
// Tesselator and is fetched after a call has made it exist, which is why several tests start with
// a plain successful call.
class FirstStage : public ModuleTest {
 protected:
  // The whole list from the head, checked record by record: the shortcut's
  // two triangles, head (0, 2, 3), then (0, 1, 2), then the end.
  static void expect_shortcut_list(const k5_TRIANGLE* head, unsigned int count) {
    EXPECT_EQ(count, 2u);
    // A fatal assertion in a helper returns from the helper only, so the calling test carries on
    // with its next statement.
    ASSERT_NE(head, nullptr);
    const auto list = raw::read_list(head, 16);
    // Must be fatal, because the lines below index records 0 and 1 and would run off a shorter
    // list.
    ASSERT_EQ(list.size(), 2u) << "the list does not end in null after two records";
    // Both triangles share the diagonal from corner 0 to corner 2 and keep the contour's order, so
    // corners 0, 1, 2, 3 are covered by (0, 2, 3) and (0, 1, 2).
    EXPECT_EQ(list[0].a, 0);
    EXPECT_EQ(list[0].b, 2);
    EXPECT_EQ(list[0].c, 3);
    EXPECT_EQ(list[1].a, 0);
    EXPECT_EQ(list[1].b, 1);
    EXPECT_EQ(list[1].c, 2);
    for (const auto& r : list) EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(list[1].next, nullptr);
  }
};

// ---------------------------------------------------------------------------
// Null arguments

struct NullCase {
  const char* what;
  bool points, counts, out_count, out_tris;  // true: passed, false: null
};

// Each pointer is null once on its own, so a missing check on one of them is not hidden by
// another, and then in combinations up to all four.
const NullCase kNullCases[] = {
    {"points", false, true, true, true},
    {"counts", true, false, true, true},
    {"points and counts", false, false, true, true},
    {"out_count", true, true, false, true},
    {"out_tris", true, true, true, false},
    {"both outputs", true, true, false, false},
    {"everything", false, false, false, false},
};

TEST_F(FirstStage, NullArgumentsGiveMinus9AndCreateNoPool) {
  // Four points and no holes form a valid request, so the null pointer is the one reason for
  // refusal.
  const unsigned int counts[] = {4};
  for (const NullCase& c : kNullCases) {
    SCOPED_TRACE(c.what);
    // Taken before the Tesselator is made, so the comparison below covers its construction as well
    // as the refused call.
    const HostCalls before = host_calls(host());
    Tesselator tess(module());
    unsigned int count = kCountSentinel;
    k5_TRIANGLE* head = kHeadSentinel;
    EXPECT_EQ(tess.tesselate_raw(c.points ? kSquare.data() : nullptr, c.counts ? counts : nullptr, 0,
                                 c.out_count ? &count : nullptr, c.out_tris ? &head : nullptr),
              K5_INVALID_ARGUMENT);
    EXPECT_EQ(count, kCountSentinel);
    EXPECT_EQ(head, kHeadSentinel);
    EXPECT_EQ(host_calls(host()), before) << "a refused call asked the host";
  }
}

// A refused call changes nothing: the pool is not reset, and the list of the
// call before stays as it was.
TEST_F(FirstStage, NullArgumentsLeaveThePreviousResultAlone) {
  Tesselator tess(module());
  const unsigned int counts[] = {4};
  unsigned int count = 0;
  k5_TRIANGLE* head = nullptr;
  ASSERT_EQ(tess.tesselate_raw(kSquare.data(), counts, 0, &count, &head), K5_OK);
  HostPool* pool = tess.pool();
  ASSERT_NE(pool, nullptr);
  // Baseline after one good call. The refused calls below must leave this number as it is and the
  // reset count at 0, since the first call creates its pool without resetting it.
  const uint64_t allocs = pool->stats().allocs;
  for (const NullCase& c : kNullCases) {
    SCOPED_TRACE(c.what);
    unsigned int count2 = kCountSentinel;
    k5_TRIANGLE* head2 = kHeadSentinel;
    EXPECT_EQ(tess.tesselate_raw(c.points ? kSquare.data() : nullptr, c.counts ? counts : nullptr, 0,
                                 c.out_count ? &count2 : nullptr, c.out_tris ? &head2 : nullptr),
              K5_INVALID_ARGUMENT);
    EXPECT_EQ(count2, kCountSentinel);
    EXPECT_EQ(head2, kHeadSentinel);
    EXPECT_EQ(pool->stats().resets, 0u);
    EXPECT_EQ(pool->stats().allocs, allocs);
    // Walks the first call's records again after each refusal. They live in pool memory, so a
    // reset or a stray write could show up here as a changed list.
    expect_shortcut_list(head, count);
  }
  EXPECT_EQ(host().create_pool_calls, 1u);
}

// ---------------------------------------------------------------------------
// The quadrilateral shortcut

struct QuadCase {
  const char* what;
  std::vector<_point2d> points;
  std::vector<unsigned int> counts;  // holes = counts.size() - 1 unless `holes` is set
  // -1 means not set. A value of 0 or more is passed on as it is.
  int holes = -1;
};

// Every case ends up with a first count of 4 and 0 holes, and the rest varies: winding, concavity,
// crossing sides, degenerate and non-finite coordinates, surplus input. In the huge case, 1e308
// minus -1e308 overflows a double to infinity, so even a simple difference of coordinates would go
// wrong. The last two cases carry data beyond the contour that must not change the answer.
std::vector<QuadCase> quad_cases() {
  return {
      {"counter-clockwise square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {4}},
      {"clockwise square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {4}},
      {"concave dart", {{0, 0}, {4, 0}, {1, 1}, {0, 4}}, {4}},
      {"concave at the corner the split uses", {{1, 1}, {4, 0}, {0, 4}, {0, 0}}, {4}},
      {"bow tie", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, {4}},
      {"all points equal", {{2, 2}, {2, 2}, {2, 2}, {2, 2}}, {4}},
      {"collinear", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {4}},
      {"NaN coordinates", {{kNaN, 0}, {1, kNaN}, {kNaN, kNaN}, {0, 1}}, {4}},
      {"infinite coordinates", {{-kInf, 0}, {kInf, 0}, {0, kInf}, {kNaN, -kInf}}, {4}},
      {"huge and tiny", {{1e308, -1e308}, {5e-324, 0}, {-1e308, 1e308}, {0, -5e-324}}, {4}},
      {"more counts than holes say", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {5, 5}, {6, 5}, {5, 6}}, {4, 3}, 0},
      {"more points than the contour", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {9, 9}}, {4}},
  };
}

TEST_F(FirstStage, QuadrilateralShortcutWhateverTheShape) {
  // One object serves all cases, so those after the first run on a pool that has already been
  // used.
  Tesselator tess(module());
  for (const QuadCase& c : quad_cases()) {
    SCOPED_TRACE(c.what);
    // For counts {4} this gives 1 - 1 = 0 holes. The case with counts {4, 3} would give 1, so it
    // sets 0 itself to keep the second count outside the request.
    const unsigned int holes =
        c.holes >= 0 ? static_cast<unsigned int>(c.holes) : static_cast<unsigned int>(c.counts.size() - 1);
    unsigned int count = kCountSentinel;
    k5_TRIANGLE* head = kHeadSentinel;
    // Fatal, so that the list check is not handed the sentinel as a head after a failed call.
    ASSERT_EQ(tess.tesselate_raw(c.points.data(), c.counts.data(), holes, &count, &head), K5_OK);
    expect_shortcut_list(head, count);
  }
}

// "The coordinates are not looked at": the points lie on a page that cannot
// be read, and the shortcut still answers.
TEST_F(FirstStage, QuadrilateralShortcutReadsNoCoordinate) {
  // Protection works on whole pages, so the points get a mapping of their own and nothing else
  // becomes unreadable with them.
  const long page = sysconf(_SC_PAGESIZE);
  void* mem = mmap(nullptr, static_cast<size_t>(page), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  auto* points = static_cast<_point2d*>(mem);
  // The points have to be written while the page is still writable; after mprotect even this loop
  // would fault.
  for (int i = 0; i < 4; ++i) points[i] = {static_cast<double>(i), 1.0};
  // From here a read of a coordinate raises a memory fault that ends the test process, instead of
  // a failed expectation.
  ASSERT_EQ(mprotect(mem, static_cast<size_t>(page), PROT_NONE), 0);
  Tesselator tess(module());
  const unsigned int counts[] = {4};
  for (int round = 0; round < 2; ++round) {  // a new pool, then a reset one
    unsigned int count = kCountSentinel;
    k5_TRIANGLE* head = kHeadSentinel;
    EXPECT_EQ(tess.tesselate_raw(points, counts, 0, &count, &head), K5_OK);
    expect_shortcut_list(head, count);
  }
  munmap(mem, static_cast<size_t>(page));
}

// Records are cleared by the module: blocks that the host hands out dirty
// still give flags 0 and a list that ends in null.
TEST_F(FirstStage, RecordsAreClearedInDirtyPoolMemory) {
  Tesselator tess(module());
  // This call is here to make the pool exist; its triangles are not used.
  ASSERT_EQ(tess.tesselate(kSquare, std::vector<unsigned int>{4}).code, K5_OK);
  HostPool* pool = tess.pool();
  ASSERT_NE(pool, nullptr);
  for (int round = 0; round < 3; ++round) {
    // Resetting first lets the junk block come from the start of the pool's memory. The tesselate
    // call then resets the pool again and can be given those same bytes for its records. Left
    // uncleared, 0xff bytes would read as non-zero flags and as a non-null next pointer in the
    // last record.
    pool->Reset();
    void* junk = pool->Alloc(4096);
    ASSERT_NE(junk, nullptr);
    std::memset(junk, 0xff, 4096);
    unsigned int count = kCountSentinel;
    k5_TRIANGLE* head = kHeadSentinel;
    const unsigned int counts[] = {4};
    ASSERT_EQ(tess.tesselate_raw(kSquare.data(), counts, 0, &count, &head), K5_OK);
    expect_shortcut_list(head, count);
  }
}

// The record layout as the host sees it: next at offset 12, flags at 20; the
// records need not lie next to each other, so only the links are followed.
TEST_F(FirstStage, RecordLayoutByOffset) {
  Tesselator tess(module());
  unsigned int count = 0;
  k5_TRIANGLE* head = nullptr;
  const unsigned int counts[] = {4};
  ASSERT_EQ(tess.tesselate_raw(kSquare.data(), counts, 0, &count, &head), K5_OK);
  const auto* first = reinterpret_cast<const unsigned char*>(head);
  const unsigned char* second = nullptr;
  // Offset 12 is not a multiple of 8, so the pointer is copied out bytewise; reading it through a
  // cast pointer would be a misaligned access.
  std::memcpy(&second, first + 12, 8);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  // Starts as a non-null value, so the null expected below can only have come from the record.
  const unsigned char* end = reinterpret_cast<const unsigned char*>(uintptr_t{1});
  std::memcpy(&end, second + 12, 8);
  EXPECT_EQ(end, nullptr);
  EXPECT_EQ(first[20], 0);
  EXPECT_EQ(second[20], 0);
  // The three corner indices fill bytes 0 to 11 as 32-bit integers, directly before the link.
  int32_t v[3];
  std::memcpy(v, first, 12);
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[1], 2);
  EXPECT_EQ(v[2], 3);
  std::memcpy(v, second, 12);
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[1], 1);
  EXPECT_EQ(v[2], 2);
  // The loader's own reading by offset agrees.
  EXPECT_EQ(polytess::host::copy_triangles(head, count),
            (std::vector<Triangle>{{0, 2, 3}, {0, 1, 2}}));
}

// Other polygons go on to the general path, which loads contour sides before
// it records any triangle: the first block asked of the pool is not a
// triangle record, and the answer is not the shortcut's pair.
struct NotQuadCase {
  const char* what;
  std::vector<_point2d> points;
  std::vector<unsigned int> counts;
};

TEST_F(FirstStage, OtherPolygonsDoNotTakeTheShortcut) {
  // The first two cases have an outer contour of 4 points, so they show that a count of 4 is not
  // enough once there is a hole. The other two have no hole but 3 and 5 points.
  const std::vector<NotQuadCase> cases = {
      {"square with a hole",
       {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {4, 4}, {4, 6}, {6, 5}},
       {4, 3}},
      {"square with a square hole",
       {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {4, 4}, {4, 6}, {6, 6}, {6, 4}},
       {4, 4}},
      {"triangle", {{0, 0}, {1, 0}, {0, 1}}, {3}},
      {"pentagon", {{0, 0}, {2, 0}, {3, 1}, {1, 2}, {-1, 1}}, {5}},
  };
  Tesselator tess(module());
  // Size recording is switched on through the pool, so the pool has to exist before the first call
  // under test.
  ASSERT_EQ(tess.tesselate(kSquare, std::vector<unsigned int>{4}).code, K5_OK);  // gets a pool
  HostPool* pool = tess.pool();
  ASSERT_NE(pool, nullptr);
  for (const NotQuadCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the sizes of the previous case; otherwise front() below would still describe that
    // case's first allocation.
    pool->clear_recorded();
    pool->record_sizes(true);
    unsigned int count = kCountSentinel;
    k5_TRIANGLE* head = kHeadSentinel;
    const int code = tess.tesselate_raw(c.points.data(), c.counts.data(),
                                        static_cast<unsigned int>(c.counts.size() - 1), &count, &head);
    pool->record_sizes(false);
    EXPECT_EQ(code, K5_OK);
    const auto& sizes = pool->recorded_sizes();
    ASSERT_FALSE(sizes.empty());
    EXPECT_NE(sizes.front(), sizeof(k5_TRIANGLE)) << "a triangle was recorded before any loading";
    // The code check above is not fatal, so this guard keeps copy_triangles from following a head
    // that a failed call may not have set.
    if (code == K5_OK) {
      EXPECT_NE(polytess::host::copy_triangles(head, count),
                (std::vector<Triangle>{{0, 2, 3}, {0, 1, 2}}));
    }
  }
}

// ---------------------------------------------------------------------------
// An exhausted pool in the shortcut

TEST_F(FirstStage, PoolExhaustedInTheShortcutOfTheFirstCall) {
  // The shortcut needs two records. Failing from allocation 1 stops it before it has a record, and
  // failing from 2 stops it with one already made, where a half-built list could leak into the
  // outputs.
  for (uint64_t fail_at : {uint64_t{1}, uint64_t{2}}) {
    SCOPED_TRACE("failing from allocation " + std::to_string(fail_at));
    // Set on the host before the call, because the pool that must fail does not exist yet. A new
    // Tesselator in each round makes this a first call each time.
    host().pool_fail_from = fail_at;
    Tesselator tess(module());
    unsigned int count = kCountSentinel;
    k5_TRIANGLE* head = kHeadSentinel;
    const unsigned int counts[] = {4};
    EXPECT_EQ(tess.tesselate_raw(kSquare.data(), counts, 0, &count, &head), K5_OUT_OF_MEMORY);
    EXPECT_EQ(count, kCountSentinel);
    EXPECT_EQ(head, kHeadSentinel);
    HostPool* pool = tess.pool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->stats().failed_allocs, 1u);
    // The counter includes the failed attempt: for fail_at 2 it reads 2, one success and one
    // failure. A higher number would mean another request after the failure.
    EXPECT_EQ(pool->stats().allocs, fail_at) << "the shortcut went on after a failed allocation";
    // Both settings are cleared: the host's, which applies to pools created later, and the one
    // already in force in this pool.
    host().pool_fail_from = 0;
    pool->fail_from(0);
    // The failed call must leave its pool with the object, so the retry creates none and instead
    // makes the pool's first reset.
    const uint64_t pools_before = host().create_pool_calls;
    EXPECT_EQ(tess.tesselate_raw(kSquare.data(), counts, 0, &count, &head), K5_OK);
    expect_shortcut_list(head, count);
    EXPECT_EQ(host().create_pool_calls, pools_before);
    EXPECT_EQ(pool->stats().resets, 1u);
  }
}

TEST_F(FirstStage, PoolExhaustedInTheShortcutOfALaterCall) {
  Tesselator tess(module());
  const unsigned int counts[] = {4};
  unsigned int count = 0;
  k5_TRIANGLE* head = nullptr;
  ASSERT_EQ(tess.tesselate_raw(kSquare.data(), counts, 0, &count, &head), K5_OK);
  HostPool* pool = tess.pool();
  ASSERT_NE(pool, nullptr);
  // Here the pool already exists, so the failure is set on it directly and the same object goes
  // through failure and recovery twice.
  for (uint64_t fail_at : {uint64_t{1}, uint64_t{2}}) {
    SCOPED_TRACE("failing from allocation " + std::to_string(fail_at));
    pool->fail_from(fail_at);  // counted from the Reset the call makes
    unsigned int count2 = kCountSentinel;
    k5_TRIANGLE* head2 = kHeadSentinel;
    EXPECT_EQ(tess.tesselate_raw(kSquare.data(), counts, 0, &count2, &head2), K5_OUT_OF_MEMORY);
    EXPECT_EQ(count2, kCountSentinel);
    EXPECT_EQ(head2, kHeadSentinel);
    // Counting since the reset leaves out the allocations of earlier calls, so the number matches
    // fail_at exactly.
    EXPECT_EQ(pool->allocs_since_reset(), fail_at);
    pool->fail_from(0);
    EXPECT_EQ(tess.tesselate_raw(kSquare.data(), counts, 0, &count2, &head2), K5_OK);
    expect_shortcut_list(head2, count2);
  }
  // The first success, both failures and both retries all ran on the same pool.
  EXPECT_EQ(host().create_pool_calls, 1u);
}

// Many calls on one object keep one pool and reset it every time.
TEST_F(FirstStage, RepeatedCallsResetTheOnePool) {
  {
    // The inner scope destroys the Tesselator before the last check, which expects its pool to be
    // gone by then.
    Tesselator tess(module());
    for (int i = 0; i < 10; ++i) {
      const auto r = tess.tesselate(kSquare, std::vector<unsigned int>{4});
      ASSERT_EQ(r.code, K5_OK);
      EXPECT_EQ(r.triangles, (std::vector<Triangle>{{0, 2, 3}, {0, 1, 2}}));
    }
    ASSERT_NE(tess.pool(), nullptr);
    // Ten calls give nine resets, since the first call creates the pool and the other nine reset
    // it. The two allocations checked next are the records of the tenth call alone.
    EXPECT_EQ(tess.pool()->stats().resets, 9u);
    EXPECT_EQ(tess.pool()->allocs_since_reset(), 2u);
    EXPECT_EQ(host().create_pool_calls, 1u);
  }
  EXPECT_EQ(host().pools_destroyed, 1u);
}

}  // namespace
