#include "cli/batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace polytess::cli {

FlatPolygon flatten(const Polygon& polygon) {
  FlatPolygon flat;
  for (const Ring& ring : polygon.rings) {
    flat.points.insert(flat.points.end(), ring.begin(), ring.end());
    flat.counts.push_back(static_cast<unsigned int>(ring.size()));
  }
  return flat;
}

namespace {

// Why the triangles cannot be used with `count` points, or empty when they can.
std::string index_fault(const std::vector<host::Triangle>& triangles, std::size_t count) {
  const auto in_range = [count](int32_t i) {
    return i >= 0 && static_cast<std::size_t>(i) < count;
  };
  for (std::size_t k = 0; k < triangles.size(); ++k) {
    const host::Triangle& t = triangles[k];
    for (const int32_t i : {t.a, t.b, t.c}) {
      if (!in_range(i)) {
        return "triangle " + std::to_string(k) + " refers to point " + std::to_string(i) +
               " of a polygon of " + std::to_string(count) + " points";
      }
    }
  }
  return "";
}

// The work all workers share: the next polygon to take, how many are done,
// and the first failure.
class SharedWork {
 public:
  explicit SharedWork(std::size_t total) : total_(total) {}

  // The next place in the order of work, or `total` when nothing is left to take.
  std::size_t take() {
    if (stop_.load()) return total_;
    return std::min(next_.fetch_add(1), total_);
  }

  void finish_one() { done_.fetch_add(1); }

  void stop() { stop_.store(true); }

  void fail(std::exception_ptr error) {
    {
      std::lock_guard lock(mutex_);
      if (!error_) error_ = error;
    }
    stop();
    wake();
  }

  void worker_exited() {
    if (live_.fetch_sub(1) == 1) wake();
  }

  void set_workers(std::size_t n) { live_.store(n); }

  // Waits up to `period` for all workers to end; true once they have.
  bool wait_for_workers(std::chrono::milliseconds period) {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, period, [this] { return live_.load() == 0; });
  }

  std::size_t done() const { return done_.load(); }
  std::exception_ptr error() const { return error_; }

 private:
  void wake() {
    std::lock_guard lock(mutex_);
    wake_.notify_all();
  }

  std::size_t total_;
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> done_{0};
  std::atomic<std::size_t> live_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::exception_ptr error_;
};

// Polygon indices, largest first: the pass is far slower than linear, so
// starting the big ones early keeps one of them from finishing last alone.
std::vector<std::size_t> largest_first(const std::vector<FlatPolygon>& polygons) {
  std::vector<std::size_t> order(polygons.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return polygons[a].points.size() > polygons[b].points.size();
  });
  return order;
}

void run_worker(const host::Module& module, const std::vector<FlatPolygon>& polygons,
                const std::vector<std::size_t>& order, std::vector<Outcome>& outcomes,
                SharedWork& work, bool stop_on_error) {
  try {
    host::Tesselator tesselator(module);
    for (std::size_t k = work.take(); k < polygons.size(); k = work.take()) {
      const std::size_t i = order[k];
      const auto start = std::chrono::steady_clock::now();
      host::Result result = tesselator.tesselate(polygons[i].points, polygons[i].counts);
      Outcome& outcome = outcomes[i];
      outcome.wall = std::chrono::steady_clock::now() - start;
      outcome.code = result.code;
      outcome.triangles = std::move(result.triangles);
      outcome.fault = index_fault(outcome.triangles, polygons[i].points.size());
      if (!outcome.fault.empty()) outcome.triangles.clear();
      outcome.done = true;
      if (stop_on_error && !outcome.ok()) work.stop();
      work.finish_one();
    }
  } catch (...) {
    work.fail(std::current_exception());
  }
  work.worker_exited();
}

}  // namespace

std::vector<Outcome> tesselate_all(const host::Module& module,
                                   const std::vector<FlatPolygon>& polygons,
                                   const BatchOptions& options) {
  std::vector<Outcome> outcomes(polygons.size());
  if (polygons.empty()) return outcomes;
  SharedWork work(polygons.size());
  const std::vector<std::size_t> order = largest_first(polygons);
  const std::size_t workers = std::clamp<std::size_t>(options.jobs, 1, polygons.size());
  work.set_workers(workers);
  std::vector<std::jthread> threads;
  threads.reserve(workers);
  for (std::size_t w = 0; w < workers; ++w) {
    threads.emplace_back(run_worker, std::cref(module), std::cref(polygons), std::cref(order),
                         std::ref(outcomes), std::ref(work), options.stop_on_error);
  }
  while (!work.wait_for_workers(std::chrono::milliseconds(100))) {
    if (options.on_progress) options.on_progress(work.done());
  }
  threads.clear();
  if (options.on_progress) options.on_progress(work.done());
  if (work.error()) std::rethrow_exception(work.error());
  return outcomes;
}

}  // namespace polytess::cli
