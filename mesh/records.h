// The records of the vertex and edge lists. Every record comes from the
// object's pool, one allocation at a time, and is cleared after allocation.
#pragma once

#include <cstdint>

#include "shell/k5_interface.h"

// One listed point position.
struct vertex_t {
  int32_t index;          // point index of this position
  const _point2d* pt;     // &points[index]
  int32_t refs;           // edge ends referring to it; may fall below 0
  vertex_t* next;
  vertex_t* prev;         // valid only after a rebuild
};

// One edge, its lower end first.
struct edge_t {
  int32_t i0;             // lower end, as merged
  int32_t i1;             // upper end, as merged
  const _point2d* p0;     // &points[i0]
  const _point2d* p1;     // &points[i1]
  vertex_t* vx0;
  vertex_t* vx1;
  uint8_t refs;           // 1 live, 0 retired
  edge_t* next;
  edge_t* prev;
  edge_t* scan_next;      // scratch of the scanline test
  double scan_x;          // scratch of the scanline test
};

// NewE's answer when a contour side cancelled its listed copy: not an edge,
// never dereferenced.
inline edge_t* const kCancelledEdge = reinterpret_cast<edge_t*>(static_cast<uintptr_t>(1));
