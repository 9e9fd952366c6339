// The vertex list: one record per distinct point position that the loaded
// edges use.
//  - Sorted by the y of `pt`, ascending; equal y keep creation order.
//  - No two listed vertices share an index or an exact position: NewP merges
//    them and rewrites the caller's index to the listed one.
//  - `refs` counts edge ends; the record leaves the list when the count
//    reaches 0 (a count already at 0 falls below it and stays listed).
//  - Loading keeps only `next`; `prev` holds after RestorePrevP, and from
//    then on unlinking keeps it valid.
#include "tess/ttri.h"

namespace {

bool same_position(const _point2d& a, const _point2d& b) { return a.x == b.x && a.y == b.y; }

}  // namespace

// NewP past the array by index (ttri.h), which answers where it holds the
// index's listed record.
vertex_t* TTRI::NewPUnlisted(int& index) {
  if (guide_ != nullptr) {
    if (vertex_t* listed = guide_->ListedVertexOf(index)) {
      ++listed->refs;
      index = listed->index;
      return listed;
    }
  }
  const _point2d& p = points[index];
  vertex_t* before = nullptr;
  vertex_t* at = vert_list;
  // The vertices up to the guide's answer neither match nor stop the walk.
  if (guide_ != nullptr) {
    if (vertex_t* below = guide_->ListedVertexBefore(index, p.y)) {
      before = below;
      at = below->next;
    }
  }
  // Both match tests run before the position test at every vertex visited,
  // so the first vertex above y is tested for a match as well.
  while (at != nullptr) {
    if (at->index == index || same_position(points[at->index], p)) {
      ++at->refs;
      index = at->index;
      return at;
    }
    if (at->pt->y > p.y) break;
    before = at;
    at = at->next;
  }
  auto* v = static_cast<vertex_t*>(AllocRecord(sizeof(vertex_t)));
  if (v == nullptr) return nullptr;
  v->index = index;
  v->pt = &points[index];
  v->refs = 1;
  v->next = at;
  if (before != nullptr) {
    before->next = v;
  } else {
    vert_list = v;
  }
  if (by_index_ == ByIndex::sweeping) {
    by_index_ = ByIndex::off;
  } else if (ListedByIndex(index)) {
    listed_by_index_[static_cast<uint32_t>(index)] = v;
  }
  if (guide_ != nullptr) guide_->Listed(v);
  return v;
}

void TTRI::UnlinkP(vertex_t* v) {
  if (guide_ != nullptr) guide_->Unlinking(v, vert_list);
  if (ListedByIndex(v->index)) listed_by_index_[static_cast<uint32_t>(v->index)] = nullptr;
  if (v->prev != nullptr) {
    v->prev->next = v->next;
  } else {
    vert_list = v->next;
  }
  if (v->next != nullptr) v->next->prev = v->prev;
}

void TTRI::RestorePrevP() {
  vertex_t* before = nullptr;
  for (vertex_t* v = vert_list; v != nullptr; v = v->next) {
    v->prev = before;
    before = v;
  }
}
