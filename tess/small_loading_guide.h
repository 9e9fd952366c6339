// Guides the list functions while a small polygon's contours are loaded,
// with set-up in proportion to the polygon: NewP's walk starts at the
// record NewP handled last, which for a contour's next point lies near in
// the list, and goes up or down from there. Nothing is unlinked from the
// vertex list while it loads and a new record goes in after every vertex
// no higher than it, so the guide keeps each listed record's predecessor
// and walks down as well as up. With finite coordinates no two listed
// records share an index or a position, and a record holding the point's
// index lies at its position: the one NewP's walk finds is among the
// listed vertices at the point's height, and where none matches, the walk
// ends after the last vertex no higher than the point. NewE's walk may
// start at the edge listed last, while it is listed.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/list_guide.h"
#include "shell/k5_interface.h"

class SmallLoadingGuide final : public ListGuide {
 public:
  // Ready for the points 0 .. count-1; false when one is not finite, since
  // the lists are then not certainly sorted.
  bool Build(const _point2d* points, int count);

  vertex_t* ListedVertexBefore(int index, double y) override;
  vertex_t* ListedVertexOf(int index) override;
  edge_t* ListedEdge(int) override { return last_edge_; }
  bool MayBeJoined(int, int) override { return true; }
  bool KnowsJoining(int, int, edge_t*&) override { return false; }
  void Unlinking(const vertex_t*, const vertex_t*) override { lost_ = true; }
  void Listed(vertex_t* v) override;
  void EdgeListed(edge_t* e) override { last_edge_ = e; }
  void EdgeUnlinking(const edge_t* e) override;

 private:
  const _point2d* points_ = nullptr;
  std::vector<vertex_t*> before_of_;  // by a listed record's index: its predecessor
  vertex_t* near_ = nullptr;          // the record NewP found or listed last
  vertex_t* before_ = nullptr;        // the last vertex no higher than the point asked for
  int before_index_ = -1;             // the point asked for, -1 when before_ is not known
  edge_t* last_edge_ = nullptr;
  bool lost_ = false;  // a vertex was unlinked: the guide no longer tells
};
