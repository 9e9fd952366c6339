// --make-valid: invalid polygons repaired by GEOS before tesselation. A
// repair can split a polygon (a bowtie becomes two triangles); each part is
// then a polygon of its own, named like a multi-geometry's parts ("#k").
// Lines and points a repair leaves (collapsed parts) have no area and are
// left out; when nothing with an area is left, the polygon goes on as read.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cli/geos_context.h"
#include "cli/readers.h"

namespace polytess::cli {

struct Repair {
  std::vector<Polygon> parts;  // the polygon as read, or its repaired parts
  std::string note;            // what was wrong and what the repair made of it, else empty
};

// The polygon as read when it is valid (or cannot be checked or repaired),
// else its repaired parts. Warnings about polygons that could not be
// repaired go to `notes`.
Repair make_valid(GeosContext& geos, Polygon polygon, std::vector<Diagnostic>& notes);

// What the repair said of each polygon that was repaired, by its place in
// the run, from the reading thread to the one that writes.
class RepairLog {
 public:
  void note(std::size_t index, std::string text);
  // The note of the polygon at `index`, and forgets it; empty when there is none.
  std::string take(std::size_t index);

 private:
  std::mutex mutex_;
  std::map<std::size_t, std::string> notes_;
};

}  // namespace polytess::cli
