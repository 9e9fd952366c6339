#include "cli/batch.h"

#include <algorithm>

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

// One call of the module on the item's polygon, timed, its answer checked.
void tesselate_item(host::Tesselator& tesselator, Item& item) {
  item.flat = flatten(item.polygon);
  const auto start = std::chrono::steady_clock::now();
  host::Result result = tesselator.tesselate(item.flat.points, item.flat.counts);
  Outcome& outcome = item.outcome;
  outcome.wall = std::chrono::steady_clock::now() - start;
  outcome.code = result.code;
  outcome.triangles = std::move(result.triangles);
  outcome.fault = index_fault(outcome.triangles, item.flat.points.size());
  if (!outcome.fault.empty()) outcome.triangles.clear();
  outcome.done = true;
}

}  // namespace

Pipeline::Pipeline(const host::Module& module, const BatchOptions& options, ItemSink sink)
    : module_(module), options_(options), sink_(std::move(sink)) {
  options_.jobs = std::max(1u, options_.jobs);
  if (options_.window == 0) options_.window = 4 * std::size_t{options_.jobs};
  try {
    workers_.reserve(options_.jobs);
    for (unsigned int w = 0; w < options_.jobs; ++w) {
      PolygonStep step = options_.make_step ? options_.make_step() : PolygonStep{};
      workers_.emplace_back([this, step = std::move(step)] { work(step); });
    }
    writer_ = std::jthread([this] { write(); });
  } catch (...) {
    // A thread that cannot be had: the ones started must end before this object goes.
    abandon();
    workers_.clear();
    throw;
  }
}

Pipeline::~Pipeline() {
  if (writer_.joinable()) {
    abandon();
    try {
      finish();
    } catch (...) {
      // Already failing: the first error is the one that counts.
    }
  }
}

// Threads are woken after the lock is let go, so that the one woken does not
// at once wait for it: at tens of thousands of polygons a second, those
// extra sleeps and wake-ups were most of the reader's time. A worker is
// woken only for polygons the busy ones will not come back for.
bool Pipeline::push(Polygon polygon) {
  auto item = std::make_unique<Item>();
  item->polygon = std::move(polygon);
  bool wake = false;
  {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return stopped_ || pushed_ - written_ < options_.window; });
    if (stopped_) return false;
    item->index = pushed_++;
    waiting_.push_back(std::move(item));
    wake = waiting_.size() > busy_;
  }
  if (wake) work_waiting_.notify_one();
  return true;
}

void Pipeline::finish() {
  {
    std::lock_guard lock(mutex_);
    input_ended_ = true;
    wake_all();
  }
  workers_.clear();
  if (writer_.joinable()) writer_.join();
  if (error_) std::rethrow_exception(error_);
}

void Pipeline::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  // Nobody will tesselate what is still waiting: it goes to the writer as not done.
  for (auto& item : waiting_) finished_.emplace(item->index, std::move(item));
  waiting_.clear();
  wake_all();
}

void Pipeline::wake_all() noexcept {
  work_waiting_.notify_all();
  item_done_.notify_all();
  room_.notify_all();
}

bool Pipeline::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

std::size_t Pipeline::pushed() const {
  std::lock_guard lock(mutex_);
  return pushed_;
}

std::size_t Pipeline::written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

void Pipeline::fail(std::exception_ptr error) {
  {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = error;
  }
  abandon();
}

// Ends the run at once, writing nothing more: what a failed run would write
// is not kept anyway. Asks for no memory, as it may be memory that ran out.
void Pipeline::abandon() noexcept {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  abandoned_ = true;
  input_ended_ = true;
  waiting_.clear();
  wake_all();
}

void Pipeline::work(PolygonStep step) {
  std::unique_ptr<Item> item;
  bool item_taken = false;  // counted in busy_ until it looks for the next
  try {
    host::Tesselator tesselator(module_);
    for (;;) {
      if (item) {
        const bool failed = !item->outcome.ok();
        bool next_to_write = false;
        {
          std::lock_guard lock(mutex_);
          next_to_write = item->index == written_;
          finished_.emplace(item->index, std::move(item));
        }
        if (next_to_write) item_done_.notify_one();
        if (failed && options_.stop_on_error) stop();
      }
      {
        std::unique_lock lock(mutex_);
        if (item_taken) --busy_;
        work_waiting_.wait(lock, [this] { return !waiting_.empty() || input_ended_; });
        if (waiting_.empty()) return;
        item = std::move(waiting_.front());
        waiting_.pop_front();
        ++busy_;
        item_taken = true;
      }
      tesselate_item(tesselator, *item);
      // The single place for work on each polygon after its tesselation.
      if (step && item->outcome.ok()) step(*item);
    }
  } catch (...) {
    fail(std::current_exception());
  }
}

void Pipeline::write() {
  for (;;) {
    std::unique_ptr<Item> item;
    {
      std::unique_lock lock(mutex_);
      item_done_.wait(lock, [this] {
        return abandoned_ || finished_.contains(written_) || (input_ended_ && written_ == pushed_);
      });
      if (abandoned_) return;
      const auto next = finished_.find(written_);
      if (next == finished_.end()) return;
      item = std::move(next->second);
      finished_.erase(next);
    }
    try {
      sink_(*item);
    } catch (...) {
      fail(std::current_exception());  // and the next round ends the writer
    }
    item.reset();
    {
      std::lock_guard lock(mutex_);
      ++written_;
    }
    room_.notify_one();
  }
}

}  // namespace polytess::cli
