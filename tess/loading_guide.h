// Guides the list functions while the contours are loaded, so that loading
// a large polygon does not walk both lists from the head for every side.
// Nothing is unlinked from the vertex list while it loads, so a vertex,
// once listed, stays listed: the guide keeps the listed vertices as bits
// over the points sorted by y, and answers "a listed vertex below y" with
// the nearest set bit below y's place. For NewE it offers the edge made
// last, while it is listed.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/list_guide.h"
#include "shell/k5_interface.h"

class LoadingGuide final : public ListGuide {
 public:
  // Ready for the points 0 .. count-1; false when one is not finite, since
  // the lists are then not certainly sorted.
  bool Build(const _point2d* points, int count);

  vertex_t* ListedVertexBelow(double y) override;
  vertex_t* ListedVertexOf(int index) override;
  edge_t* ListedEdge() override { return last_edge_; }
  void Unlinking(const vertex_t* v, const vertex_t* head) override;
  void Listed(vertex_t* v) override;
  void EdgeListed(edge_t* e) override { last_edge_ = e; }
  void EdgeUnlinking(const edge_t* e) override;

 private:
  // The highest set position below `end`, or -1.
  int64_t SetBelow(size_t end) const;

  std::vector<int32_t> by_y_;      // point indices, by y
  std::vector<double> y_;          // their y
  std::vector<uint32_t> place_;    // by point index: its place in by_y_
  std::vector<vertex_t*> record_;  // by place: the record listed for that point
  std::vector<uint64_t> bits_;     // by place: listed
  std::vector<uint64_t> words_;    // by word of bits_: not zero
  edge_t* last_edge_ = nullptr;
  bool lost_ = false;  // a vertex was unlinked: the bits no longer tell
};
