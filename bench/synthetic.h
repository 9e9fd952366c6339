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
};

// Regular n-gons, random star polygons, combs, spirals and squares with a
// k-by-k grid of square holes.
const std::vector<Family>& families();
// The nominal sizes of the sweep: 100 … 100,000 in half decades.
const std::vector<unsigned int>& sweep_sizes();

}  // namespace polytess::bench
