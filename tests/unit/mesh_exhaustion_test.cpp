// The mesh store under an exhausted pool: the pool fails from its k-th
// allocation on, for every k in turn, while points and contours are loaded.
// A failing NewP changes nothing; a failing NewE keeps what its first NewP
// did and lists nothing; the lists stay sorted and linked both ways.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "support/local_ttri.h"

namespace {

using polytess::testing::LocalTtri;

// What a list holds, by value, so that two objects can be compared.
struct State {
  std::vector<std::pair<int, int>> vertices;     // (index, refs) in list order
  std::vector<std::tuple<int, int, int>> edges;  // (i0, i1, refs) in list order
  bool operator==(const State&) const = default;
};

State state_of(const TTRI& t) {
  State s;
  for (const vertex_t* v = t.vert_list; v != nullptr; v = v->next) {
    s.vertices.emplace_back(v->index, v->refs);
  }
  for (const edge_t* e = t.edge_list; e != nullptr; e = e->next) {
    s.edges.emplace_back(e->i0, e->i1, e->refs);
  }
  return s;
}

// The count of the vertex of `index`, 0 when it is not listed.
int refs_of(const State& s, int index) {
  for (const auto& [listed, refs] : s.vertices) {
    if (listed == index) return refs;
  }
  return 0;
}

void PrintTo(const State& s, std::ostream* os) {
  *os << "vertices";
  for (const auto& [index, refs] : s.vertices) *os << " " << index << ":" << refs;
  *os << "; edges";
  for (const auto& [i0, i1, refs] : s.edges) *os << " (" << i0 << "," << i1 << "):" << refs;
}

// The invariants of both lists while contours are loaded (finite points).
void expect_well_formed(const TTRI& t) {
  std::set<int> indices;
  std::set<std::pair<double, double>> positions;
  const vertex_t* vb = nullptr;
  for (const vertex_t* v = t.vert_list; v != nullptr; vb = v, v = v->next) {
    EXPECT_EQ(v->pt, &t.points[v->index]);
    EXPECT_GE(v->refs, 1);
    EXPECT_TRUE(indices.insert(v->index).second) << "index " << v->index << " listed twice";
    EXPECT_TRUE(positions.insert({v->pt->x, v->pt->y}).second) << "position listed twice";
    if (vb != nullptr) {
      EXPECT_LE(vb->pt->y, v->pt->y) << "vertex list out of order";
    }
  }
  const edge_t* eb = nullptr;
  for (const edge_t* e = t.edge_list; e != nullptr; eb = e, e = e->next) {
    EXPECT_EQ(e->prev, eb) << "back link of (" << e->i0 << ", " << e->i1 << ")";
    EXPECT_EQ(e->p0, &t.points[e->i0]);
    EXPECT_EQ(e->p1, &t.points[e->i1]);
    EXPECT_EQ(e->vx0->index, e->i0);
    EXPECT_EQ(e->vx1->index, e->i1);
    EXPECT_LE(e->p0->y, e->p1->y);
    if (eb != nullptr) {
      EXPECT_LE(eb->p0->y, e->p0->y) << "edge list out of order";
    }
  }
}

// Two objects, their pools reset for every k: `t_` fails from its k-th
// allocation, `twin_` never and follows `t_` only through what succeeded.
class MeshExhaustion : public ::testing::Test {
 protected:
  void start(const std::vector<_point2d>& points, uint64_t k) {
    for (LocalTtri* o : {&t_, &twin_}) {
      o->prepare(points.data());
      o->pool()->Reset();
    }
    t_.pool()->fail_from(k);
  }
  uint64_t allocs(const LocalTtri& o) const { return o.pool()->allocs_since_reset(); }

  LocalTtri t_;
  LocalTtri twin_;
};

TEST_F(MeshExhaustion, FailingNewPChangesNothing) {
  // Repeats and coincident copies, which need no record, among new points.
  const std::vector<_point2d> points = {{0, 0}, {1, 2}, {0, 0}, {3, 1}, {1, 2}, {2, 1}, {3, 1}};
  const int sequence[] = {0, 1, 2, 0, 3, 4, 5, 1, 6, 5};
  start(points, 0);
  for (int i : sequence) ASSERT_NE(twin_->NewP(i), nullptr);
  const uint64_t needed = allocs(twin_);
  for (uint64_t k = 1; k <= needed; ++k) {
    SCOPED_TRACE(testing::Message() << "pool fails from allocation " << k);
    start(points, k);
    bool failed = false;
    for (int i : sequence) {
      const State before = state_of(*t_);
      int index = i;
      vertex_t* v = t_->NewP(index);
      if (v == nullptr) {
        failed = true;
        EXPECT_EQ(index, i);
        EXPECT_EQ(state_of(*t_), before);
      } else if (failed) {
        // Without memory only a listed vertex can be found.
        EXPECT_EQ(state_of(*t_).vertices.size(), before.vertices.size());
        EXPECT_EQ(v->refs, refs_of(before, index) + 1);
      }
      expect_well_formed(*t_);
    }
    EXPECT_TRUE(failed);
  }
}

// The sides of every contour as Tesselate loads them: each point to the
// next, then the closing side from the last back to the first.
std::vector<std::pair<int, int>> contour_sides(const std::vector<int>& counts) {
  std::vector<std::pair<int, int>> sides;
  int start = 0;
  for (int n : counts) {
    int last = start;
    if (n >= 2) {
      for (int k = 0; k + 1 < n; ++k) sides.emplace_back(start + k, start + k + 1);
      last = start + n - 1;
    }
    sides.emplace_back(last, start);
    start = last + 1;
  }
  return sides;
}

TEST_F(MeshExhaustion, FailingNewEKeepsItsFirstEndAndListsNothing) {
  const std::vector<_point2d> points = {
      {0, 0}, {4, 0}, {4, 4}, {0, 4},    // outer square
      {4, 4}, {4, 0}, {6, 2},            // shares the square's right side
      {1, 1}, {2, 1}, {2, 1}, {1.5, 2},  // a hole with a repeated point
      {3, 1}, {3, 3},                    // two points: cancels itself
  };
  const auto sides = contour_sides({4, 3, 4, 2});

  start(points, 0);
  for (const auto& [a, b] : sides) ASSERT_NE(twin_->NewE(a, b, 1), nullptr);
  const uint64_t needed = allocs(twin_);
  // Which allocation of the failing call was refused.
  bool record_failed = false, lower_failed = false, upper_failed = false;
  for (uint64_t k = 1; k <= needed + 1; ++k) {
    SCOPED_TRACE(testing::Message() << "pool fails from allocation " << k);
    start(points, k);
    size_t s = 0;
    for (; s < sides.size(); ++s) {
      const auto [a, b] = sides[s];
      const State before = state_of(*t_);
      const uint64_t used = allocs(t_);
      edge_t* e = t_->NewE(a, b, 1);
      expect_well_formed(*t_);
      if (e != nullptr) {
        EXPECT_EQ(twin_->NewE(a, b, 1) == kCancelledEdge, e == kCancelledEdge);
        EXPECT_EQ(state_of(*t_), state_of(*twin_));
        continue;
      }
      ASSERT_LT(used, k) << "NewE failed before the pool did";
      State expected = before;
      if (k - used > 1) {
        // A vertex was refused: the lower end's NewP, unless it made a
        // record of its own, went through and is kept.
        int lower = t_->points[b].y > t_->points[a].y ? a : b;
        const uint64_t twin_used = allocs(twin_);
        ASSERT_NE(twin_->NewP(lower), nullptr);
        const bool lower_made_a_record = allocs(twin_) > twin_used;
        if (k - used == 2 && lower_made_a_record) {
          lower_failed = true;
        } else {
          upper_failed = true;
          expected = state_of(*twin_);
        }
      } else {
        record_failed = true;
      }
      EXPECT_EQ(state_of(*t_), expected) << "side (" << a << ", " << b << ")";
      break;
    }
    if (s == sides.size()) {
      EXPECT_EQ(k, needed + 1);
      continue;
    }
    // Every later side fails on its record and changes nothing.
    const State after = state_of(*t_);
    for (++s; s < sides.size(); ++s) {
      EXPECT_EQ(t_->NewE(sides[s].first, sides[s].second, 1), nullptr);
    }
    EXPECT_EQ(state_of(*t_), after);
  }
  // The contours are chosen so that every kind of failure occurs.
  EXPECT_TRUE(record_failed);
  EXPECT_TRUE(lower_failed);
  EXPECT_TRUE(upper_failed);
}

}  // namespace
