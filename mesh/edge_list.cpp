// The edge list: contour sides and the interior edges of the pass.
//  - Sorted by the y of the lower end `p0`, ascending; among equal y the
//    newer edge comes first.
//  - y(p0) ≤ y(p1); on a tie the lower end is NewE's second argument, so a
//    horizontal side keeps its input direction reversed.
//  - `next` and `prev` agree both ways at all times.
//  - `refs` is 1 while the edge is live (part of the front), 0 once retired;
//    a retired edge stays listed until it is unlinked.
//  - Each edge holds one reference on each end vertex until it is retired.
#include "tess/ttri.h"

namespace {

bool joins(const edge_t* e, int a, int b) {
  return (e->i0 == a && e->i1 == b) || (e->i0 == b && e->i1 == a);
}

// A contour side already listed (in either direction) among the run of edges
// whose lower end lies at exactly y0, starting at `from`.
edge_t* find_listed_copy(edge_t* from, double y0, int i0, int i1) {
  for (edge_t* e = from; e != nullptr && e->p0->y == y0; e = e->next) {
    if (joins(e, i0, i1)) return e;
  }
  return nullptr;
}

// Where the walk from the head stops for an edge whose lower end lies at y0
// (`at`, the first listed edge not below y0, and the edge before it), found
// from a listed edge instead: the list is sorted by the lower end's y, so
// the edges below y0 are exactly those in front of that place.
void walk_start_near(edge_t* listed, double y0, edge_t*& before, edge_t*& at) {
  if (y0 > listed->p0->y) {
    before = listed;
    at = listed->next;
    return;
  }
  at = listed;
  while (at->prev != nullptr && !(y0 > at->prev->p0->y)) at = at->prev;
  before = at->prev;
}

}  // namespace

[[gnu::always_inline]] inline edge_t* TTRI::UnlistedE(int a, int b) {
  auto* e = static_cast<edge_t*>(AllocRecord(sizeof(edge_t)));
  if (e == nullptr) return nullptr;
  int i0 = b;
  int i1 = a;
  if (points[b].y > points[a].y) {
    i0 = a;
    i1 = b;
  }
  e->vx0 = NewP(i0);
  if (e->vx0 == nullptr) return nullptr;
  e->vx1 = NewP(i1);
  if (e->vx1 == nullptr) return nullptr;
  e->i0 = i0;
  e->i1 = i1;
  e->p0 = &points[i0];
  e->p1 = &points[i1];
  e->refs = 1;
  return e;
}

void TTRI::LinkE(edge_t* e, edge_t* before, edge_t* at) {
  if (before != nullptr) {
    before->next = e;
    e->next = at;
    if (at != nullptr) at->prev = e;
    e->prev = before;
  } else {
    e->next = edge_list;
    if (edge_list != nullptr) edge_list->prev = e;
    edge_list = e;
  }
}

edge_t* TTRI::NewE(int a, int b, unsigned char border) {
  edge_t* const e = UnlistedE(a, b);
  if (e == nullptr) return nullptr;
  const int i0 = e->i0;
  const int i1 = e->i1;
  if (edge_list == nullptr) {
    NoteJoining(i0, i1, e);
    edge_list = e;
    if (guide_ != nullptr) guide_->EdgeListed(e);
    return e;
  }

  const double y0 = e->p0->y;
  edge_t* before = nullptr;
  edge_t* at = edge_list;
  if (guide_ != nullptr) {
    if (edge_t* listed = guide_->ListedEdge(i0)) walk_start_near(listed, y0, before, at);
  }
  while (at != nullptr && y0 > at->p0->y) {
    before = at;
    at = at->next;
  }
  // A copy joins the same points, so it needs both to have been joined before.
  if ((border & 1) != 0 && at != nullptr && (guide_ == nullptr || guide_->MayBeJoined(i0, i1))) {
    if (edge_t* copy = find_listed_copy(at, y0, i0, i1)) {
      RemoveE(copy, true);
      return kCancelledEdge;
    }
  }
  NoteJoining(i0, i1, e);
  LinkE(e, before, at);
  if (guide_ != nullptr) guide_->EdgeListed(e);
  return e;
}

// The walk from `below` goes on exactly as NewE's from the head: every edge
// up to it lies below y0, so the head's walk passes them all.
edge_t* TTRI::NewInteriorEAfter(int a, int b, edge_t* below) {
  edge_t* const e = UnlistedE(a, b);
  if (e == nullptr) return nullptr;
  const double y0 = e->p0->y;
  edge_t* before = below;
  edge_t* at = below != nullptr ? below->next : edge_list;
  while (at != nullptr && y0 > at->p0->y) {
    before = at;
    at = at->next;
  }
  NoteJoining(e->i0, e->i1, e);
  LinkE(e, before, at);
  return e;
}

void TTRI::UnlinkE(edge_t* e) {
  if (guide_ != nullptr) guide_->EdgeUnlinking(e);
  if (e->prev != nullptr) {
    e->prev->next = e->next;
  } else {
    edge_list = e->next;
  }
  if (e->next != nullptr) e->next->prev = e->prev;
}

bool TTRI::InsertE(int a, int b) {
  edge_t* joining = nullptr;
  if (JoiningFromPairs(a, b, joining) ||
      (guide_ != nullptr && guide_->KnowsJoining(a, b, joining))) {
    if (joining == nullptr) return NewE(a, b, 0) != nullptr;
    RemoveE(joining, false);
    return true;
  }
  if (edge_list != nullptr) {
    const double ytop = points[b].y > points[a].y ? points[b].y : points[a].y;
    edge_t* e = edge_list;
    if (guide_ != nullptr) {
      // An edge joining a and b has its lower end at the lower one's y, so
      // the edges below that y neither match nor end the walk.
      const int low = points[b].y > points[a].y ? a : b;
      if (edge_t* listed = guide_->ListedEdge(low)) {
        const double ylow = points[low].y;
        edge_t* before = nullptr;
        walk_start_near(listed, ylow, before, e);
      }
    }
    for (; e != nullptr; e = e->next) {
      if (joins(e, a, b)) {
        RemoveE(e, false);
        return true;
      }
      if (e->p0->y > ytop) break;
    }
  }
  return NewE(a, b, 0) != nullptr;
}

// Without a guide InsertE asks only the pairs before its walks, and makes a
// new edge by NewE(a, b, 0), whose walk from the head passes every edge up
// to `below`.
bool TTRI::InsertEAbove(int a, int b, edge_t* below) {
  edge_t* joining = nullptr;
  if (!JoiningFromPairs(a, b, joining)) return InsertE(a, b);
  if (joining != nullptr) {
    RemoveE(joining, false);
    return true;
  }
  return NewInteriorEAfter(a, b, below) != nullptr;
}

void TTRI::RestorePrevE() {
  edge_t* before = nullptr;
  for (edge_t* e = edge_list; e != nullptr; e = e->next) {
    e->prev = before;
    before = e;
  }
}
