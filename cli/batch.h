// Tesselating a stream of polygons on worker threads: one tesselator object
// per worker, all from one module. Polygons go in one at a time, at most a
// window of them is in flight, and they come out in input order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/diagnosis.h"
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

// What became of one polygon; steps after the module's call add their own fields.
struct Outcome {
  int code = 0;  // the module's result code; 1 is success
  std::vector<host::Triangle> triangles;
  std::chrono::nanoseconds wall{0};
  bool done = false;    // false when a strict run stopped before reaching it
  std::string fault;    // why a successful answer is unusable (an index out of range), else empty
  Diagnosis diagnosis;  // validity and filling, when asked for
  bool ok() const { return done && code == K5_OK && fault.empty(); }
};

// One polygon on its way through: read, flattened, tesselated, written.
struct Item {
  std::size_t index = 0;  // its place in the input, from 0
  Polygon polygon;
  FlatPolygon flat;
  Outcome outcome;
};

// Work on a polygon after its tesselation, on the worker's thread. Each
// worker makes its own, so a step may keep state that must not be shared
// between threads.
using PolygonStep = std::function<void(Item&)>;

struct BatchOptions {
  unsigned int jobs = 1;
  bool stop_on_error = false;  // leave the rest undone once a call fails
  // Polygons read but not yet written, at most; 0 picks four per worker.
  std::size_t window = 0;
  // Makes each worker's step after tesselation; none when empty.
  std::function<PolygonStep()> make_step;
};

// Called on the writer's thread with each polygon in input order.
using ItemSink = std::function<void(Item&)>;

// The workers and the writer. push() hands a polygon over and blocks while
// the window is full; finish() waits until everything pushed is written.
class Pipeline {
 public:
  Pipeline(const host::Module& module, const BatchOptions& options, ItemSink sink);
  ~Pipeline();
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // False once the run has stopped (a strict failure, or an error in a
  // worker or the sink); the polygon is then dropped.
  bool push(Polygon polygon);
  // Ends the input, waits for the workers and the writer, and rethrows the
  // first exception a worker or the sink threw.
  void finish();
  // Stops taking polygons; those in flight are written as not done.
  void stop();

  bool stopped() const;
  std::size_t pushed() const;
  std::size_t written() const;

 private:
  void work(PolygonStep step);
  void write();
  void fail(std::exception_ptr error);
  void abandon() noexcept;
  void wake_all() noexcept;  // with the lock held

  const host::Module& module_;
  BatchOptions options_;
  ItemSink sink_;
  mutable std::mutex mutex_;
  std::condition_variable work_waiting_;  // for the workers: a polygon to take, or the end
  std::condition_variable item_done_;     // for the writer: a polygon done, or the end
  std::condition_variable room_;          // for the reader: room in the window, or a stop
  std::deque<std::unique_ptr<Item>> waiting_;              // pushed, not yet taken by a worker
  std::map<std::size_t, std::unique_ptr<Item>> finished_;  // done, not yet written
  std::size_t busy_ = 0;  // workers with a polygon, who look for the next without a wake-up
  std::size_t pushed_ = 0;
  std::size_t written_ = 0;
  bool input_ended_ = false;
  bool stopped_ = false;
  bool abandoned_ = false;  // failed: nothing more is written
  std::exception_ptr error_;
  std::vector<std::jthread> workers_;
  std::jthread writer_;
};

}  // namespace polytess::cli
