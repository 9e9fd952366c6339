// The edge list: the choice of the lower end, the order of the list,
// cancellation of repeated contour sides, retiring and unlinking, the toggle
// of the pass and the cleared scratch fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/local_ttri.h"

namespace {

using polytess::testing::LocalTtri;

// Every ordered comparison with it is false, so a rule written as "a < b" and one written as "not
// b <= a" part on it; the cases below pin which way the list goes.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using Ends = std::vector<std::pair<int, int>>;  // (i0, i1) of each edge

// Holds one object and the points it reads. The helpers turn the linked lists into plain vectors,
// so that a test compares the whole order at once; none of them changes a list.
class EdgeList : public ::testing::Test {
 protected:
  // Starts a case afresh: the tables below call it once per case and expect empty lists after it.
  // Edges made before the call must not be followed afterwards, since their p0 and p1 point into
  // the array replaced here.
  void use(std::vector<_point2d> pts) {
    points_ = std::move(pts);
    t_.prepare(points_.data());
  }

  // NewE, expecting a new edge.
  edge_t* add(int a, int b, unsigned char border = 1) {
    // With the default border of 1 a repeated side would come back as kCancelledEdge and fail
    // here, so tests that expect a cancellation call NewE themselves.
    edge_t* e = t_->NewE(a, b, border);
    EXPECT_NE(e, nullptr) << "NewE(" << a << ", " << b << ")";
    EXPECT_NE(e, kCancelledEdge) << "NewE(" << a << ", " << b << ")";
    return e;
  }

  // A snapshot in list order, reached through next alone, so wrong back links do not disturb it.
  // Comparing two snapshots compares the records themselves, not just their ends.
  std::vector<edge_t*> edges() const {
    std::vector<edge_t*> out;
    for (edge_t* e = t_->edge_list; e != nullptr; e = e->next) out.push_back(e);
    return out;
  }

  Ends ends() const {
    Ends out;
    for (const edge_t* e : edges()) out.emplace_back(e->i0, e->i1);
    return out;
  }

  // (index, refs) of every listed vertex, in list order.
  Ends vertices() const {
    Ends out;
    for (const vertex_t* v = t_->vert_list; v != nullptr; v = v->next) {
      out.emplace_back(v->index, v->refs);
    }
    return out;
  }

  // Both links agree and the list ascends by the lower end's y.
  void expect_consistent() const {
    const edge_t* before = nullptr;
    for (const edge_t* e = t_->edge_list; e != nullptr; e = e->next) {
      EXPECT_EQ(e->prev, before) << "prev of (" << e->i0 << ", " << e->i1 << ")";
      if (before != nullptr) {
        // Asked as "not greater" rather than "less or equal", so equal heights pass and so does a
        // NaN on either side, which has no place in the order.
        EXPECT_FALSE(before->p0->y > e->p0->y) << "list out of order";
      }
      before = e;
    }
  }

  LocalTtri t_;
  // The object is given only the address of this data, and the tests compare p0 and p1 with
  // addresses in it, so it must stay unchanged until the next use().
  std::vector<_point2d> points_;
};

// The first argument becomes the lower end only when its y is strictly less. A tie or a NaN on
// either side makes that comparison false and leaves the second argument as i0.
TEST_F(EdgeList, LowerEndIsTheSecondArgumentUnlessTheFirstIsLower) {
  struct Case {
    const char* name;
    _point2d a, b;
    bool a_is_lower;
  } const cases[] = {
      {"b above a", {5, 0}, {0, 1}, true},
      {"b below a", {0, 1}, {5, 0}, false},
      {"same y", {0, 1}, {5, 1}, false},
      {"a's y NaN", {0, kNaN}, {5, 1}, false},
      {"b's y NaN", {0, 1}, {5, kNaN}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use({c.a, c.b});
    edge_t* e = add(0, 1);
    const int lower = c.a_is_lower ? 0 : 1;
    EXPECT_EQ(e->i0, lower);
    EXPECT_EQ(e->i1, 1 - lower);
    EXPECT_EQ(e->p0, &points_[lower]);
    EXPECT_EQ(e->p1, &points_[1 - lower]);
    EXPECT_EQ(e->vx0->index, lower);
    EXPECT_EQ(e->vx1->index, 1 - lower);
    EXPECT_EQ(e->refs, 1);
    // The lower end's vertex is made first. That settles the order where y cannot: for "same y"
    // the list is 1, 0, although 0 was the first argument.
    EXPECT_EQ(vertices(), Ends({{lower, 1}, {1 - lower, 1}}));
  }
}

// Points 0 and 2 coincide. The side (3, 2) has its lower end at 2, which is replaced by 0, the
// index already listed there, and p0 follows the merged index rather than the one passed in.
TEST_F(EdgeList, EndsUseTheMergedIndices) {
  use({{0, 0}, {1, 1}, {0, 0}, {2, 2}});
  edge_t* first = add(0, 1);
  edge_t* e = add(3, 2);
  EXPECT_EQ(e->i0, 0);
  EXPECT_EQ(e->i1, 3);
  EXPECT_EQ(e->p0, &points_[0]);
  EXPECT_EQ(e->vx0, first->vx0);
  // Vertex 0 is counted once for each of the two edges, the second time through index 2, which
  // gets no record of its own.
  EXPECT_EQ(vertices(), Ends({{0, 2}, {1, 1}, {3, 1}}));
}

TEST_F(EdgeList, AscendingLowerEndWithNewerEdgesFirstOnTies) {
  // Lower ends at y 1, 0, 1, 2, 0 in order of creation.
  use({{0, 1}, {0, 5}, {1, 0}, {1, 5}, {2, 1}, {2, 5}, {3, 2}, {3, 5}, {4, 0}, {4, 5}});
  std::vector<edge_t*> made;
  for (int k = 0; k < 5; ++k) made.push_back(add(2 * k, 2 * k + 1));
  // By height: y 0 holds made[4] before made[1], y 1 holds made[2] before made[0], and made[3] at
  // y 2 comes last. A new edge thus goes in front of those at its own height.
  EXPECT_EQ(edges(), std::vector<edge_t*>({made[4], made[1], made[2], made[0], made[3]}));
  expect_consistent();
}

struct Side {
  int a, b;
  unsigned char border;
};

// A cancelling call removes the listed copy and adds nothing, so an even number of copies leaves
// no edge and an odd number leaves one. It still takes a reference on both ends: three copies
// leave one edge but counts of 3.
TEST_F(EdgeList, RepeatedContourSidesCancelInPairs) {
  struct Case {
    const char* name;
    std::vector<_point2d> points;
    std::vector<Side> sides;
    std::string results;  // per side: 'e' a new edge, 'c' cancelled
    Ends listed;          // (i0, i1) along the list
    Ends vertices;        // (index, refs) along the vertex list
  };
  const std::vector<_point2d> slanted = {{0, 0}, {1, 2}};
  // With equal heights the argument order picks i0: (0, 1) is listed as (1, 0), while (1, 0) would
  // be listed as (0, 1). The opposite case therefore cancels only if the ends are matched both
  // ways round.
  const std::vector<_point2d> level = {{0, 0}, {1, 0}};
  const Case cases[] = {
      {"slanted, same direction", slanted, {{0, 1, 1}, {0, 1, 1}}, "ec", {}, {{0, 2}, {1, 2}}},
      {"slanted, opposite", slanted, {{0, 1, 1}, {1, 0, 1}}, "ec", {}, {{0, 2}, {1, 2}}},
      {"horizontal, same direction", level, {{0, 1, 1}, {0, 1, 1}}, "ec", {}, {{1, 2}, {0, 2}}},
      {"horizontal, opposite", level, {{0, 1, 1}, {1, 0, 1}}, "ec", {}, {{1, 2}, {0, 2}}},
      {"coincident distinct indices",
       {{0, 0}, {1, 2}, {1, 2}, {0, 0}},
       {{0, 1, 1}, {2, 3, 1}},
       "ec",
       {},
       {{0, 2}, {1, 2}}},
      {"three copies", slanted, {{0, 1, 1}, {1, 0, 1}, {0, 1, 1}}, "ece", {{0, 1}},
       {{0, 3}, {1, 3}}},
      {"four copies", slanted, {{0, 1, 1}, {1, 0, 1}, {0, 1, 1}, {0, 1, 1}}, "ecec", {},
       {{0, 4}, {1, 4}}},
      {"border 0 looks for no copy", slanted, {{0, 1, 0}, {0, 1, 0}}, "ee", {{0, 1}, {0, 1}},
       {{0, 2}, {1, 2}}},
      {"a border side cancels a listed inner one", slanted, {{0, 1, 0}, {0, 1, 1}}, "ec", {},
       {{0, 2}, {1, 2}}},
      {"border without its lowest bit", slanted, {{0, 1, 2}, {0, 1, 2}}, "ee",
       {{0, 1}, {0, 1}}, {{0, 2}, {1, 2}}},
      {"border with its lowest bit among others", slanted, {{0, 1, 3}, {0, 1, 3}}, "ec", {},
       {{0, 2}, {1, 2}}},
      {"copy behind a newer edge of the same run",
       {{0, 0}, {1, 2}, {-1, 2}},
       {{0, 1, 1}, {0, 2, 1}, {1, 0, 1}},
       "eec",
       {{0, 2}},
       {{0, 3}, {1, 2}, {2, 1}}},
      {"side from a point to itself", slanted, {{0, 0, 1}}, "e", {{0, 0}}, {{0, 2}}},
      {"repeated point", {{0, 0}, {0, 0}}, {{0, 1, 1}}, "e", {{1, 1}}, {{1, 2}}},
      {"NaN lower end", {{0, kNaN}, {1, 1}}, {{1, 0, 1}, {1, 0, 1}}, "ee", {{0, 1}, {0, 1}},
       {{0, 2}, {1, 2}}},
      {"copy behind a NaN lower end",
       {{0, kNaN}, {1, 1}},
       {{1, 0, 1}, {0, 1, 1}},
       "ee",
       {{1, 0}, {0, 1}},
       {{0, 2}, {1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use(c.points);
    std::string results;
    for (const Side& s : c.sides) {
      edge_t* e = t_->NewE(s.a, s.b, s.border);
      // Null and kCancelledEdge are different results: null is a failure, while a cancelled side
      // is a success without a new record.
      ASSERT_NE(e, nullptr);
      results += e == kCancelledEdge ? 'c' : 'e';
    }
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(ends(), c.listed);
    EXPECT_EQ(vertices(), c.vertices);
    expect_consistent();
  }
}

// The cancelled edge sits between two others, so both neighbours have to be joined to each other,
// forwards and backwards.
TEST_F(EdgeList, CancellationUnlinksTheListedCopyAndKeepsItsReferences) {
  use({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
  edge_t* low = add(0, 3);
  edge_t* copy = add(1, 3);
  edge_t* high = add(2, 3);
  EXPECT_EQ(t_->NewE(3, 1, 1), kCancelledEdge);
  EXPECT_EQ(edges(), std::vector<edge_t*>({low, high}));
  expect_consistent();
  // The copy is out of the list but keeps its own links and its ends.
  EXPECT_EQ(copy->refs, 0);
  EXPECT_EQ(copy->prev, low);
  EXPECT_EQ(copy->next, high);
  // Vertex 3 counts the three added edges and the cancelling call, 4 in all; vertex 1 counts its
  // edge and that call. Neither the removed copy nor the call gives its references back.
  EXPECT_EQ(vertices(), Ends({{0, 1}, {1, 2}, {2, 1}, {3, 4}}));
}

TEST_F(EdgeList, RetiringReleasesTheEndsEachTime) {
  use({{0, 0}, {1, 1}, {2, 2}});
  edge_t* e = add(0, 1);
  add(1, 2);
  add(0, 2);
  // NewE leaves the vertices' prev null, as the last test checks. The tests in which a count falls
  // to 0, which takes the vertex out of its list, call this first.
  t_->RestorePrevP();
  const std::vector<edge_t*> before = edges();

  // With false the edge is only retired: it stays in the list with refs 0, and each of its ends
  // loses one reference. Vertices 0 and 1 go from 2 to 1, and vertex 2 is untouched.
  t_->RemoveE(e, false);
  EXPECT_EQ(e->refs, 0);
  EXPECT_EQ(edges(), before);
  EXPECT_EQ(vertices(), Ends({{0, 1}, {1, 1}, {2, 2}}));

  // Retiring a retired edge releases its ends again.
  t_->RemoveE(e, false);
  EXPECT_EQ(e->refs, 0);
  EXPECT_EQ(edges(), before);
  // Vertices 0 and 1 reach 0 and leave the list, although the other two edges still end there. The
  // counts follow the calls made, not the edges listed, so a caller must not retire twice by
  // accident.
  EXPECT_EQ(vertices(), Ends({{2, 2}}));
  expect_consistent();

  // A null edge is accepted in both modes and changes nothing.
  t_->RemoveE(nullptr, false);
  t_->RemoveE(nullptr, true);
  EXPECT_EQ(edges(), before);
}

// With true the edge leaves the list whether or not it was retired before, and its refs become 0
// either way. Releasing the ends is the work of the other mode alone.
TEST_F(EdgeList, UnlinkingReleasesNoReference) {
  struct Case {
    const char* name;
    int removed;  // position in the list
    bool retired_first;
  } const cases[] = {
      {"head, live", 0, false},
      {"middle, live", 1, false},
      {"tail, live", 2, false},
      {"head, retired", 0, true},
      {"middle, retired", 1, true},
      {"tail, retired", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    add(0, 3);
    add(1, 3);
    add(2, 3);
    t_->RestorePrevP();
    std::vector<edge_t*> list = edges();
    edge_t* e = list[c.removed];
    if (c.retired_first) t_->RemoveE(e, false);
    // Taken after the optional retiring, so that the later comparison shows the effect of the
    // unlinking alone.
    const Ends counts = vertices();
    // The removed record must keep both links, so they are noted before the call; code standing on
    // the record can still step on from it.
    edge_t* const next = e->next;
    edge_t* const prev = e->prev;

    t_->RemoveE(e, true);
    list.erase(list.begin() + c.removed);
    EXPECT_EQ(edges(), list);
    expect_consistent();
    EXPECT_EQ(vertices(), counts);
    EXPECT_EQ(e->refs, 0);
    EXPECT_EQ(e->next, next);
    EXPECT_EQ(e->prev, prev);
  }
}

// Finding the edge does not unlink it: InsertE retires it in place, and its two ends fall from 2
// to 1. No count reaches 0 here, so the vertices' back links are not needed.
TEST_F(EdgeList, InsertRetiresALiveEdgeInEitherDirection) {
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "reversed" : "as listed");
    use({{0, 0}, {1, 1}, {2, 2}});
    add(0, 1);
    edge_t* e = add(1, 2);
    add(0, 2);
    const std::vector<edge_t*> before = edges();
    EXPECT_TRUE(reversed ? t_->InsertE(2, 1) : t_->InsertE(1, 2));
    EXPECT_EQ(e->refs, 0);
    EXPECT_EQ(edges(), before);
    EXPECT_EQ(vertices(), Ends({{0, 2}, {1, 1}, {2, 1}}));
  }
}

TEST_F(EdgeList, InsertOnARetiredEdgeReleasesItsEndsAgain) {
  use({{0, 0}, {1, 1}, {2, 2}});
  add(0, 1);
  edge_t* e = add(1, 2);
  add(0, 2);
  t_->RestorePrevP();
  t_->RemoveE(e, false);
  const std::vector<edge_t*> before = edges();
  // The retired edge is still found by its indices. It is neither revived nor joined by a new one,
  // so the call reports success and the list keeps its three records.
  EXPECT_TRUE(t_->InsertE(1, 2));
  EXPECT_EQ(e->refs, 0);
  EXPECT_EQ(edges(), before);
  // Both ends fall from 1 to 0 and leave the vertex list.
  EXPECT_EQ(e->vx0->refs, 0);
  EXPECT_EQ(e->vx1->refs, 0);
  EXPECT_EQ(vertices(), Ends({{0, 2}}));
}

TEST_F(EdgeList, InsertMakesALiveInnerEdgeWhenNoneJoinsTheIndices) {
  struct Case {
    const char* name;
    int a, b;
    Ends listed;
  } const cases[] = {
      {"new side", 0, 2, {{0, 2}, {0, 1}, {1, 2}}},
      // Indices are compared as given: a coincident copy is not the listed
      // edge, and the inner edge made for it cancels nothing.
      {"coincident copy of a listed side", 3, 2, {{0, 1}, {1, 2}, {1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use({{0, 0}, {1, 1}, {2, 2}, {1, 1}});
    add(0, 1);
    add(1, 2);
    // For (3, 2) the search finds no edge with index 3 and makes one. Only then is 3 merged into
    // 1, which leaves (1, 2) in the list twice.
    EXPECT_TRUE(t_->InsertE(c.a, c.b));
    EXPECT_EQ(ends(), c.listed);
    for (const edge_t* e : edges()) EXPECT_EQ(e->refs, 1);
    expect_consistent();
  }
}

// NewInteriorEAfter, started after any listed edge whose lower end lies
// below the new edge's (or at the head), lists the record NewE would, in the
// same place, with the same counts.
TEST_F(EdgeList, MadeAfterAListedEdgeBelowItGoesWhereNewEPutsIt) {
  // Listed: (0, 1) from y 0, (2, 3) and (4, 5) from y 1, (6, 7) from y 2.
  const std::vector<_point2d> pts = {{0, 0},    {1, 4},    {2, 1},  {3, 4},  {4, 1},
                                     {5, 4},    {6, 2},    {7, 4},  {8, 1},  {9, 3},
                                     {10, 1.5}, {11, 3.5}, {12, 5}, {13, 6}, {14, 0}};
  struct Case {
    const char* name;
    int a, b;
  } const cases[] = {
      {"at the height of two listed edges", 8, 9},
      {"between two heights", 11, 10},
      {"above every listed edge", 12, 13},
      {"at the lowest height", 14, 9},
      {"horizontal, its lower end the second point, itself listed", 8, 2},
  };
  // Rebuilds the same four edges from scratch, because each attempt adds an edge and the next one
  // must start from an unchanged list.
  const auto list = [&] {
    use(pts);
    add(0, 1);
    add(2, 3);
    add(4, 5);
    add(6, 7);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list();
    const edge_t* made = t_->NewE(c.a, c.b, 0);
    ASSERT_NE(made, nullptr);
    const Ends listed = ends();
    const Ends counts = vertices();
    const std::vector<edge_t*> by_new_e = edges();
    // Kept as a position because the records are made anew for every start, so their addresses
    // cannot be compared between attempts.
    const auto place =
        static_cast<size_t>(std::find(by_new_e.begin(), by_new_e.end(), made) - by_new_e.begin());
    // Copied out now, because list() replaces the points that made->p0 refers to.
    const double y0 = made->p0->y;
    for (size_t k = 0;; ++k) {
      list();
      const std::vector<edge_t*> before = edges();
      // A start must lie strictly below the new edge; after one of equal height the edge would
      // land behind an older one. For (8, 9) at y 1, with listed heights 0, 1, 1, 2, this leaves
      // the head and the first edge. For (12, 13) at y 5 all four edges serve as starts besides
      // the head.
      if (k > before.size() || (k > 0 && !(y0 > before[k - 1]->p0->y))) break;
      SCOPED_TRACE(k == 0 ? std::string("from the head")
                          : "after listed edge " + std::to_string(k));
      const edge_t* e = t_->NewInteriorEAfter(c.a, c.b, k == 0 ? nullptr : before[k - 1]);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(ends(), listed);
      EXPECT_EQ(vertices(), counts);
      // Equal ends alone would not show which record stands there; this checks that the returned
      // one does.
      EXPECT_EQ(edges()[place], e);
      EXPECT_EQ(e->refs, 1);
      expect_consistent();
    }
  }
}

TEST_F(EdgeList, InsertWalksPastANaNLowerEnd) {
  use({{0, kNaN}, {1, 1}, {2, 2}, {3, 3}});
  edge_t* e = add(2, 3);
  add(1, 0);
  t_->RestorePrevP();
  // Makes sure the NaN edge stands in front of the one sought; otherwise the walk would never have
  // to pass it.
  ASSERT_EQ(edges().front()->i0, 0);
  EXPECT_TRUE(t_->InsertE(3, 2));
  EXPECT_EQ(e->refs, 0);
  // Still two edges: had the walk given up at the NaN, a second (2, 3) would have been made
  // instead of the first being retired.
  EXPECT_EQ(ends(), Ends({{0, 1}, {2, 3}}));
}

TEST_F(EdgeList, InsertOnAnEmptyListMakesAnEdge) {
  use({{0, 0}, {1, 1}});
  EXPECT_TRUE(t_->InsertE(1, 0));
  EXPECT_EQ(ends(), Ends({{0, 1}}));
}

TEST_F(EdgeList, InsertReportsAnExhaustedPool) {
  use({{0, 0}, {1, 1}, {2, 2}});
  add(0, 1);
  t_->RestorePrevP();
  // Makes the very next allocation fail, whatever number of them the setup has used.
  t_.pool()->fail_from(t_.pool()->allocs_since_reset() + 1);
  EXPECT_FALSE(t_->InsertE(1, 2));
  EXPECT_EQ(ends(), Ends({{0, 1}}));
  // A failed insertion leaves no trace: vertex 1 gains no reference and vertex 2 is not listed.
  EXPECT_EQ(vertices(), Ends({{0, 1}, {1, 1}}));
  // Retiring needs no memory.
  EXPECT_TRUE(t_->InsertE(0, 1));
  EXPECT_EQ(edges().front()->refs, 0);
}

// What loading contour sides must leave, worked out without the lists:
// positions merge into the first index seen there, each call takes one
// reference per end, a side listed in either direction is removed by its
// next copy, and the list ascends by lower y with newer edges first.
class LoadingModel {
 public:
  // Keeps a reference, not a copy, so the points must outlive the model and stay unchanged.
  explicit LoadingModel(const std::vector<_point2d>& points) : points_(points) {}

  void side(int a, int b) {
    int i0 = b, i1 = a;
    if (points_[b].y > points_[a].y) std::swap(i0, i1);
    // The lower end is merged first, because the order of creation decides between vertices of
    // equal height. Both merges come before the search, so a side that cancels still counts its
    // ends.
    i0 = merge(i0);
    i1 = merge(i1);
    // At most one entry can match, since a second copy removes the first instead of joining it.
    auto copy = std::find_if(listed_.begin(), listed_.end(), [&](const Listed& e) {
      return (e.i0 == i0 && e.i1 == i1) || (e.i0 == i1 && e.i1 == i0);
    });
    if (copy != listed_.end()) {
      listed_.erase(copy);
    } else {
      listed_.push_back({i0, i1, made_++});
    }
  }

  Ends edges() const {
    std::vector<Listed> order = listed_;
    std::sort(order.begin(), order.end(), [&](const Listed& l, const Listed& r) {
      if (points_[l.i0].y != points_[r.i0].y) return points_[l.i0].y < points_[r.i0].y;
      // The serial numbers differ, so no two edges compare equal and an unstable sort gives one
      // definite order.
      return l.made > r.made;
    });
    Ends out;
    for (const Listed& e : order) out.emplace_back(e.i0, e.i1);
    return out;
  }

  Ends vertices() const {
    std::vector<int> order = created_;
    // Stability matters: vertices of equal height stay in order of creation, older first, the
    // opposite of the edges.
    std::stable_sort(order.begin(), order.end(),
                     [&](int l, int r) { return points_[l].y < points_[r].y; });
    Ends out;
    for (int i : order) out.emplace_back(i, refs_.at(i));
    return out;
  }

 private:
  struct Listed {
    int i0, i1;
    int made;
  };

  int merge(int i) {
    // The map's ordering holds -0 and +0 for one key, as == does.
    auto [at, fresh] = first_at_.try_emplace({points_[i].x, points_[i].y}, i);
    if (fresh) created_.push_back(i);
    // Counted under the first index seen at the position, for repeated points as well as new ones.
    ++refs_[at->second];
    return at->second;
  }

  const std::vector<_point2d>& points_;
  std::map<std::pair<double, double>, int> first_at_;
  std::vector<int> created_;
  std::map<int, int> refs_;
  // In order of creation; edges() sorts a copy, so the height order is never maintained along the
  // way.
  std::vector<Listed> listed_;
  int made_ = 0;
};

// Random contours on a 3 x 3 grid, so that points coincide, sides repeat
// and lower ends tie all the time; zeros come with either sign.
TEST_F(EdgeList, LoadingRandomContoursMatchesTheModel) {
  // The seed alone determines the polygon, so a failure can be repeated from the seed in its
  // trace.
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    auto coordinate = [&] {
      const double c = static_cast<double>(rng() % 3);
      return c == 0 && rng() % 2 == 0 ? -0.0 : c;
    };
    std::vector<_point2d> pts;
    std::vector<std::pair<int, int>> sides;
    const int contours = 1 + static_cast<int>(rng() % 3);
    for (int c = 0; c < contours; ++c) {
      const int start = static_cast<int>(pts.size());
      // One point gives a side from that point to itself; two give a side and its reverse, which
      // cancel.
      const int n = 1 + static_cast<int>(rng() % 6);
      for (int k = 0; k < n; ++k) pts.push_back({coordinate(), coordinate()});
      for (int k = 0; k + 1 < n; ++k) sides.emplace_back(start + k, start + k + 1);
      sides.emplace_back(start + n - 1, start);
    }
    std::ostringstream polygon;
    polygon << "seed " << seed << ", points";
    for (const _point2d& p : pts) polygon << " (" << p.x << ", " << p.y << ")";
    polygon << ", sides";
    for (const auto& [a, b] : sides) polygon << " " << a << "-" << b;
    SCOPED_TRACE(polygon.str());

    use(pts);
    LoadingModel model(points_);
    for (const auto& [a, b] : sides) {
      // Only null is refused: a cancelled side is an expected outcome here, and the model finds it
      // by itself.
      ASSERT_NE(t_->NewE(a, b, 1), nullptr);
      model.side(a, b);
    }
    EXPECT_EQ(ends(), model.edges());
    EXPECT_EQ(vertices(), model.vertices());
    expect_consistent();
  }
}

TEST_F(EdgeList, RestorePrevRebuildsEveryBackLink) {
  use({{0, 0}, {1, 1}, {2, 2}});
  // An empty list has no head to write a link into and must stay empty.
  t_->RestorePrevE();
  EXPECT_EQ(t_->edge_list, nullptr);

  add(0, 1);
  add(1, 2);
  add(0, 2);
  // Spoils every back link, the head's included, so the check passes only if each one is written
  // again, with null at the head.
  for (edge_t* e : edges()) e->prev = e;
  t_->RestorePrevE();
  expect_consistent();
}

// Our pool hands blocks back uncleared after a reset, so records made in
// reused memory show whether every field was cleared.
TEST_F(EdgeList, RecordsInReusedMemoryStartCleared) {
  use({{0, 0}, {1, 1}, {0, 1}});
  polytess::host::HostPool& pool = *t_.pool();
  // The pool is emptied before the block is taken, so that the block begins where the first record
  // will later be placed.
  pool.Reset();
  constexpr size_t kDirty = 1024;
  void* dirty = pool.Alloc(kDirty);
  ASSERT_NE(dirty, nullptr);
  // A pattern without zero bytes: a pointer left unwritten would not read as null, nor a double as
  // 0.
  std::memset(dirty, 0xA5, kDirty);
  pool.Reset();
  t_.prepare(points_.data());

  edge_t* first = add(0, 1);
  // A precondition of the test: if the first record lay elsewhere, its fields could be zero
  // without having been cleared.
  ASSERT_EQ(static_cast<void*>(first), dirty) << "the pool no longer reuses its memory";
  // The head of an empty list gets no link written.
  EXPECT_EQ(first->next, nullptr);
  EXPECT_EQ(first->prev, nullptr);
  edge_t* second = add(2, 1);
  for (const edge_t* e : {first, second}) {
    EXPECT_EQ(e->scan_next, nullptr);
    EXPECT_EQ(e->scan_x, 0.0);
  }
  for (const vertex_t* v = t_->vert_list; v != nullptr; v = v->next) {
    // Loading writes no back link into any vertex, so null here means cleared and not merely
    // unlinked.
    EXPECT_EQ(v->prev, nullptr) << "vertex " << v->index;
  }
  // Points 1 and 2 are both at y 1; 1 was made first, with the first edge, and so stands before 2.
  EXPECT_EQ(vertices(), Ends({{0, 1}, {1, 2}, {2, 1}}));
}

}  // namespace
