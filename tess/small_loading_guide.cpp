#include "tess/small_loading_guide.h"

#include <cmath>

#include "mesh/records.h"

bool SmallLoadingGuide::Build(const _point2d* points, int count) {
  const size_t n = static_cast<size_t>(count);
  for (size_t i = 0; i < n; ++i) {
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return false;
  }
  points_ = points;
  // Read only for listed records, each written as it is listed.
  if (before_of_.size() < n) before_of_.resize(n);
  near_ = nullptr;
  before_ = nullptr;
  before_index_ = -1;
  last_edge_ = nullptr;
  lost_ = false;
  return true;
}

// Finds the last vertex no higher than the point, walking from the record
// handled last, then looks for a match among the vertices at the point's
// height, which end there.
vertex_t* SmallLoadingGuide::ListedVertexOf(int index) {
  before_index_ = -1;
  if (lost_ || near_ == nullptr) return nullptr;
  const _point2d& p = points_[index];
  vertex_t* at = near_;
  if (at->pt->y <= p.y) {
    while (at->next != nullptr && at->next->pt->y <= p.y) at = at->next;
  } else {
    do {
      at = before_of_[static_cast<size_t>(at->index)];
    } while (at != nullptr && at->pt->y > p.y);
  }
  for (vertex_t* v = at; v != nullptr && v->pt->y == p.y;
       v = before_of_[static_cast<size_t>(v->index)]) {
    if (v->index == index || v->pt->x == p.x) {
      near_ = v;
      return v;
    }
  }
  before_ = at;
  before_index_ = index;
  return nullptr;
}

// Asked right after ListedVertexOf found no record for the point.
vertex_t* SmallLoadingGuide::ListedVertexBefore(int index, double) {
  return index == before_index_ ? before_ : nullptr;
}

// NewP lists a new record after the last vertex no higher than it: the one
// the guide gave, or the head when it gave none.
void SmallLoadingGuide::Listed(vertex_t* v) {
  if (lost_) return;
  before_of_[static_cast<size_t>(v->index)] = before_index_ == v->index ? before_ : nullptr;
  if (v->next != nullptr) before_of_[static_cast<size_t>(v->next->index)] = v;
  before_index_ = -1;
  near_ = v;
}

void SmallLoadingGuide::EdgeUnlinking(const edge_t* e) {
  if (e == last_edge_) last_edge_ = nullptr;
}
