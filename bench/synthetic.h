// The synthetic families: polygons made in code at a chosen size, the same
// on every machine (a fixed seed and a generator the standard pins down).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bench/polygon.h"

namespace polytess::bench {

struct Family {
  std::string_view name;
  std::string_view description;
  // A member of the family with about `n` vertices.
  Polygon (*make)(unsigned int n);
  // Whether the sweep also runs it at the small sizes, under 150 vertices.
  bool small = false;
};

// One of the shapes that once took a sweep far longer than its size
// suggests, at the size it was found at.
struct HardShape {
  std::string_view name;
  std::string_view description;
  Polygon (*make)();
};

// Regular n-gons, random star polygons, combs, spirals and squares with a
// k-by-k grid of square holes.
const std::vector<Family>& families();
// The nominal sizes of the sweep of `family`: 100 … 100,000 in half
// decades, and 4 … 149 for the families run small.
std::vector<unsigned int> sweep_sizes(const Family& family);
// A random star, a densified straight side, tiny holes, collinear points
// and a comb, each at its size.
const std::vector<HardShape>& hard_shapes();

}  // namespace polytess::bench
