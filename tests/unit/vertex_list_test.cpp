// The vertex list: merging by index and by exact position, the order of the
// list, reference counts and unlinking through the rebuilt back links.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/local_ttri.h"

namespace {

using polytess::testing::LocalTtri;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class VertexList : public ::testing::Test {
 protected:
  // Gives the object `pts` as its point array and empty lists.
  void use(std::vector<_point2d> pts) {
    points_ = std::move(pts);
    t_.prepare(points_.data());
  }

  // NewP on a copy of `index`, expecting a vertex.
  vertex_t* add(int index) {
    vertex_t* v = t_->NewP(index);
    EXPECT_NE(v, nullptr) << "NewP(" << index << ")";
    return v;
  }

  // The indices along `next`, from the head.
  std::vector<int> order() const {
    std::vector<int> out;
    for (const vertex_t* v = t_->vert_list; v != nullptr; v = v->next) out.push_back(v->index);
    return out;
  }

  std::vector<int> counts() const {
    std::vector<int> out;
    for (const vertex_t* v = t_->vert_list; v != nullptr; v = v->next) out.push_back(v->refs);
    return out;
  }

  vertex_t* listed(int index) const {
    for (vertex_t* v = t_->vert_list; v != nullptr; v = v->next) {
      if (v->index == index) return v;
    }
    return nullptr;
  }

  // The back links name each vertex's predecessor, the head's none.
  void expect_back_links() const {
    const vertex_t* before = nullptr;
    for (const vertex_t* v = t_->vert_list; v != nullptr; v = v->next) {
      EXPECT_EQ(v->prev, before) << "prev of index " << v->index;
      before = v;
    }
  }

  LocalTtri t_;
  std::vector<_point2d> points_;
};

TEST_F(VertexList, FirstVertexBecomesTheHead) {
  use({{0, 0}, {1, 2}, {3, 4}});
  int index = 2;
  vertex_t* v = t_->NewP(index);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(t_->vert_list, v);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(v->index, 2);
  EXPECT_EQ(v->pt, &points_[2]);
  EXPECT_EQ(v->refs, 1);
  EXPECT_EQ(v->next, nullptr);
  EXPECT_EQ(v->prev, nullptr);
}

// Index 3 is listed first; then NewP is called on index 7.
TEST_F(VertexList, MergesOnlyExactlyEqualPositions) {
  struct Case {
    const char* name;
    _point2d listed;
    _point2d probe;
    bool merged;
  } const cases[] = {
      {"equal position", {1.25, -3}, {1.25, -3}, true},
      {"-0 and +0 in x", {0.0, 5}, {-0.0, 5}, true},
      {"+0 and -0 in y", {5, -0.0}, {5, 0.0}, true},
      {"infinite coordinates", {kInf, -kInf}, {kInf, -kInf}, true},
      {"x one bit above", {1, 1}, {std::nextafter(1.0, 2.0), 1}, false},
      {"x one bit below", {1, 1}, {std::nextafter(1.0, 0.0), 1}, false},
      {"y one bit above", {1, 1}, {1, std::nextafter(1.0, 2.0)}, false},
      {"x and y exchanged", {1, 2}, {2, 1}, false},
      {"NaN x", {kNaN, 1}, {kNaN, 1}, false},
      {"NaN y", {1, kNaN}, {1, kNaN}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<_point2d> pts(8, _point2d{100, 100});
    pts[3] = c.listed;
    pts[7] = c.probe;
    use(pts);
    vertex_t* first = add(3);
    int index = 7;
    vertex_t* v = t_->NewP(index);
    ASSERT_NE(v, nullptr);
    if (c.merged) {
      EXPECT_EQ(v, first);
      EXPECT_EQ(index, 3);
      EXPECT_EQ(v->refs, 2);
      EXPECT_EQ(order(), std::vector<int>({3}));
    } else {
      EXPECT_NE(v, first);
      EXPECT_EQ(index, 7);
      EXPECT_EQ(v->index, 7);
      EXPECT_EQ(first->refs, 1);
      EXPECT_EQ(v->refs, 1);
      EXPECT_EQ(order().size(), 2u);
    }
  }
}

// A listed index is found whatever its coordinates, NaN included.
TEST_F(VertexList, SameIndexRaisesTheCount) {
  const _point2d cases[] = {{2, 3}, {kNaN, 3}, {2, kNaN}, {kNaN, kNaN}};
  for (const _point2d& p : cases) {
    SCOPED_TRACE(testing::Message() << "point (" << p.x << ", " << p.y << ")");
    use({{0, 0}, p, {5, 5}});
    add(0);
    vertex_t* v = add(1);
    add(2);
    int index = 1;
    EXPECT_EQ(t_->NewP(index), v);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(v->refs, 2);
    EXPECT_EQ(order().size(), 3u);
  }
}

TEST_F(VertexList, AscendingYWithTiesInCreationOrder) {
  use({{0, 2}, {1, 1}, {2, 3}, {3, 1}, {4, 2}, {5, 0}, {1, 1}});
  for (int i = 0; i < 6; ++i) add(i);
  EXPECT_EQ(order(), std::vector<int>({5, 1, 3, 0, 4, 2}));

  // A copy of a vertex in the middle of a run of equal y is still found.
  int copy = 6;
  EXPECT_EQ(t_->NewP(copy), listed(1));
  EXPECT_EQ(copy, 1);
  EXPECT_EQ(counts(), std::vector<int>({1, 2, 1, 1, 1, 1}));
}

// A NaN y compares false both ways: its vertex goes to the tail and never
// stops a later walk.
TEST_F(VertexList, NaNYGoesToTheTailAndStopsNoWalk) {
  use({{0, 0}, {0, 1}, {0, kNaN}, {0, 0.5}, {0, 5}});
  for (int i = 0; i < 5; ++i) add(i);
  EXPECT_EQ(order(), std::vector<int>({0, 3, 1, 2, 4}));
}

TEST_F(VertexList, RemovingTheLastReferenceUnlinks) {
  struct Case {
    const char* name;
    int removed;
    std::vector<int> left;
  } const cases[] = {
      {"head", 0, {1, 2}},
      {"middle", 1, {0, 2}},
      {"tail", 2, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use({{0, 0}, {0, 1}, {0, 2}});
    for (int i = 0; i < 3; ++i) add(i);
    t_->RestorePrevP();
    vertex_t* v = listed(c.removed);
    vertex_t* const next = v->next;
    vertex_t* const prev = v->prev;
    t_->RemoveP(v);
    EXPECT_EQ(order(), c.left);
    expect_back_links();
    // The record itself is left as it was.
    EXPECT_EQ(v->refs, 0);
    EXPECT_EQ(v->next, next);
    EXPECT_EQ(v->prev, prev);
  }
}

TEST_F(VertexList, RemovingOtherReferencesKeepsItListed) {
  use({{0, 0}, {0, 1}, {0, 2}});
  for (int i = 0; i < 3; ++i) add(i);
  add(1);
  t_->RestorePrevP();

  t_->RemoveP(listed(1));
  EXPECT_EQ(order(), std::vector<int>({0, 1, 2}));
  EXPECT_EQ(counts(), std::vector<int>({1, 1, 1}));

  // A count already at 0 falls below it and unlinks nothing.
  vertex_t* v = listed(1);
  v->refs = 0;
  t_->RemoveP(v);
  EXPECT_EQ(v->refs, -1);
  EXPECT_EQ(order(), std::vector<int>({0, 1, 2}));
  expect_back_links();

  t_->RemoveP(nullptr);
  EXPECT_EQ(order(), std::vector<int>({0, 1, 2}));
}

TEST_F(VertexList, RestorePrevRebuildsEveryBackLink) {
  use({{0, 0}, {0, 1}, {0, 2}});
  t_->RestorePrevP();
  EXPECT_EQ(t_->vert_list, nullptr);

  for (int i = 0; i < 3; ++i) add(i);
  for (vertex_t* v = t_->vert_list; v != nullptr; v = v->next) v->prev = v;
  t_->RestorePrevP();
  expect_back_links();
}

// Loading keeps forward links only: a vertex inserted after the rebuild has
// no back link, and its successor's still names the vertex before both.
TEST_F(VertexList, InsertionKeepsOnlyForwardLinks) {
  use({{0, 0}, {0, 2}, {0, 1}});
  add(0);
  add(1);
  t_->RestorePrevP();
  vertex_t* v = add(2);
  EXPECT_EQ(order(), std::vector<int>({0, 2, 1}));
  EXPECT_EQ(v->prev, nullptr);
  EXPECT_EQ(listed(1)->prev, listed(0));
}

TEST_F(VertexList, ExhaustedPoolChangesNothingButStillMerges) {
  use({{0, 0}, {0, 1}, {0, 0.5}, {0, 1}});
  add(0);
  add(1);
  t_.pool()->fail_from(t_.pool()->allocs_since_reset() + 1);

  int fresh = 2;
  EXPECT_EQ(t_->NewP(fresh), nullptr);
  EXPECT_EQ(fresh, 2);
  EXPECT_EQ(order(), std::vector<int>({0, 1}));
  EXPECT_EQ(counts(), std::vector<int>({1, 1}));

  // Finding a listed vertex needs no record.
  int same = 0;
  EXPECT_EQ(t_->NewP(same), listed(0));
  int copy = 3;
  EXPECT_EQ(t_->NewP(copy), listed(1));
  EXPECT_EQ(copy, 1);
  EXPECT_EQ(counts(), std::vector<int>({2, 2}));
}

}  // namespace
