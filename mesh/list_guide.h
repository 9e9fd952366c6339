// What a caller that mirrors the lists may tell the list functions, and be
// told by them, without changing what they do: where a walk may start
// instead of the head, and when the vertex list's links change in a way
// the caller has to follow. Null in the literal pass and while a small
// polygon loads.
#pragma once

#include "mesh/records.h"

class ListGuide {
 public:
  // A vertex certainly in the list whose y is below y, or null. Every
  // vertex before it lies no higher (the list is sorted by y), so a walk
  // looking for y may start there.
  virtual vertex_t* ListedVertexBelow(double y) = 0;
  // The record of this point index when it is certainly in the list, or
  // null. No other listed vertex has its index or its position, so it is
  // the one a walk looking for the index finds.
  virtual vertex_t* ListedVertexOf(int index) = 0;
  // An edge certainly in the list, or null.
  virtual edge_t* ListedEdge() = 0;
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
