// What a caller that mirrors the lists may tell the list functions, and be
// told by them, without changing what they do: where a walk may start
// instead of the head, and when the vertex list's links change in a way
// the caller has to follow. Null in the literal pass and while a small
// polygon loads.
#pragma once

#include "mesh/records.h"

class ListGuide {
 public:
  // A vertex certainly in the list that a walk looking for the point
  // `index` (at height y) passes without a match, or null: it and every
  // vertex before it lie no higher than y and none has the point's index
  // or position, so the walk may start after it.
  virtual vertex_t* ListedVertexBefore(int index, double y) = 0;
  // The record at this point's position (holding its index or that of
  // another point there) when it is certainly in the list, or null. No
  // other listed vertex has the index or the position, so it is the one a
  // walk looking for the index finds.
  virtual vertex_t* ListedVertexOf(int index) = 0;
  // An edge certainly in the list, or null; where it can, one whose lower
  // end lies at the height of the point `lower`, near where a walk for an
  // edge starting there stops.
  virtual edge_t* ListedEdge(int lower) = 0;
  // False when certainly no listed edge joins the points a and b.
  virtual bool MayBeJoined(int a, int b) = 0;
  // True when the guide knows the one listed edge joining the points a and
  // b, given in `joining`, or that there is none (null).
  virtual bool KnowsJoining(int a, int b, edge_t*& joining) = 0;
  // RemoveP is about to unlink v, whose count has just reached 0; head is
  // the list's head before it does.
  virtual void Unlinking(const vertex_t* v, const vertex_t* head) = 0;
  // NewP has just listed a new record.
  virtual void Listed(vertex_t* v) = 0;
  // NewE has just listed e.
  virtual void EdgeListed(edge_t* e) = 0;
  // RemoveE is about to unlink e.
  virtual void EdgeUnlinking(const edge_t* e) = 0;

 protected:
  ~ListGuide() = default;
};
