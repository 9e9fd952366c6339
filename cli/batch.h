// Tesselating many polygons on worker threads: one tesselator object per
// worker, all from one module; results come back in input order.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "cli/readers.h"
#include "host/loader.h"

namespace polytess::cli {

// A polygon as the module takes it: all rings' points in one array, and
// the ring lengths, outer first.
struct FlatPolygon {
  std::vector<_point2d> points;
  std::vector<unsigned int> counts;
};

FlatPolygon flatten(const Polygon& polygon);

struct Outcome {
  int code = 0;  // the module's result code; 1 is success
  std::vector<host::Triangle> triangles;
  std::chrono::nanoseconds wall{0};
  bool done = false;  // false when a strict run stopped before reaching it
  std::string fault;  // why a successful answer is unusable (an index out of range), else empty
  bool ok() const { return done && code == K5_OK && fault.empty(); }
};

struct BatchOptions {
  unsigned int jobs = 1;
  bool stop_on_error = false;  // leave the rest undone once a call fails
  // Called now and then on the calling thread with the number of polygons done.
  std::function<void(std::size_t)> on_progress;
};

// Tesselates every polygon; throws host::LoadError when a worker cannot get
// a tesselator from the module.
std::vector<Outcome> tesselate_all(const host::Module& module,
                                   const std::vector<FlatPolygon>& polygons,
                                   const BatchOptions& options);

}  // namespace polytess::cli
