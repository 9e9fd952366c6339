// Guides the list functions while the contours are loaded, so that loading
// a large polygon does not walk both lists from the head for every side.
// Nothing is unlinked from the vertex list while it loads, so a vertex,
// once listed, stays listed: the guide keeps the listed vertices as bits
// over the points sorted by y (then x), and answers "a listed vertex below
// y" with the nearest set bit below y's place. The points of one position,
// and those of one height, are runs of that order: per position it keeps
// the record listed there and whether an edge has been listed at it, per
// height the record listed there last (the last in the list at that
// height) and the first listed edge starting there. For NewE it offers
// that edge, or else the edge made last while it is listed.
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

  // The highest listed vertex below y.
  vertex_t* ListedVertexBelow(double y);
  vertex_t* ListedVertexBefore(int index, double y) override;
  vertex_t* ListedVertexOf(int index) override;
  edge_t* ListedEdge(int lower) override;
  bool MayBeJoined(int a, int b) override;
  bool KnowsJoining(int, int, edge_t*&) override { return false; }
  void Unlinking(const vertex_t* v, const vertex_t* head) override;
  void Listed(vertex_t* v) override;
  void EdgeListed(edge_t* e) override;
  void EdgeUnlinking(const edge_t* e) override;

 private:
  // The highest set position below `end`, or -1.
  int64_t SetBelow(size_t end) const;
  uint32_t PositionOf(int index) const { return position_[place_[static_cast<size_t>(index)]]; }
  uint32_t HeightOf(int index) const { return height_[place_[static_cast<size_t>(index)]]; }

  std::vector<int32_t> by_y_;      // point indices, by y, then x
  std::vector<double> y_;          // their y
  std::vector<uint32_t> place_;    // by point index: its place in by_y_
  std::vector<uint32_t> position_;  // by place: the first place of its position
  std::vector<uint32_t> height_;    // by place: the first place of its height
  std::vector<vertex_t*> record_;   // by first place of a position: the record listed there
  std::vector<uint8_t> joined_;     // by first place of a position: an edge was listed there
  std::vector<vertex_t*> last_at_;  // by first place of a height: the last record listed there
  std::vector<edge_t*> first_edge_;  // by first place of a height: the first listed edge from it
  std::vector<uint64_t> bits_;     // by place: listed
  std::vector<uint64_t> words_;    // by word of bits_: not zero
  edge_t* last_edge_ = nullptr;
  bool lost_ = false;  // a vertex was unlinked: the bits no longer tell
};
