// Times one library on one polygon the way a library's own benchmark times
// it: the input prepared before the clock starts, warm-up calls, one call
// counted for heap use, then repeated batches of calls with the median of
// their times per call kept (three calls, the median kept, when one call
// fills a batch). earcut_bench.mjs follows the same steps.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/heap_counter.h"

namespace polytess::bench {

// The warm-up calls last at least this long, and are one call at least.
inline constexpr double kWarmUpSeconds = 0.5e-3;
// A batch lasts at least this long, so that the clock's own cost and
// resolution do not show.
inline constexpr double kBatchSeconds = 0.5e-3;
// Batches timed per polygon; their median is the result.
inline constexpr int kBatches = 5;
// Calls timed when one call fills a batch, the counted call among them;
// their median is the result.
inline constexpr int kSlowCalls = 3;
// A call this long is not batched: the faster of the (single) warm-up call
// and the counted call is kept.
inline constexpr double kLongCall = 0.1;
// A call this long is made once: what a warm-up would save is lost in it.
// Its heap is counted then, and its allocations are not (the first call
// grows the pool).
inline constexpr double kSingleCall = 5;

struct Timing {
  bool ok = false;
  double seconds = 0;  // per call: the median batch, or the faster of two long calls
  double spent = 0;    // the time of every call made, which a budget counts
  uint64_t heap_bytes = 0;   // peak heap above the start of the counted call
  uint64_t allocations = 0;  // heap allocations made by the counted call
  bool steady = true;        // whether a call after the first was counted
};

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The number of calls a batch makes when one call takes `seconds`.
inline int64_t batch_calls(double seconds) {
  if (seconds <= 0) return 1'000'000;
  return std::max<int64_t>(1, static_cast<int64_t>(kBatchSeconds / seconds) + 1);
}

// How many calls time_call makes when one call takes `seconds`, for budgets.
inline double calls_made(double seconds) {
  if (seconds >= kSingleCall) return 1;
  if (seconds >= kLongCall) return 2;
  if (batch_calls(seconds) == 1) return 1 + kSlowCalls;
  return 1 + (1 + kBatches) * static_cast<double>(batch_calls(seconds));
}

// Times `call` (a callable returning true on success) as described above;
// stops at the first failing call.
template <class Call>
Timing time_call(Call&& call) {
  Timing timing;
  // The first call, its heap counted in case it stays the only one.
  double first = 0;
  {
    HeapPeak heap;
    const auto start = Clock::now();
    timing.ok = call();
    first = seconds_since(start);
    timing.heap_bytes = heap.bytes();
  }
  timing.spent = first;
  if (!timing.ok) return timing;
  if (first >= kSingleCall) {
    timing.seconds = first;
    timing.steady = false;
    return timing;
  }
  // More warm-up calls, until kWarmUpSeconds have passed.
  int64_t warm_calls = 1;
  if (first < kLongCall) {
    const auto start = Clock::now();
    while (timing.spent < kWarmUpSeconds) {
      timing.ok = call();
      ++warm_calls;
      timing.spent = first + seconds_since(start);
      if (!timing.ok) return timing;
    }
  }
  const double warm_up = timing.spent / static_cast<double>(warm_calls);
  double counted = 0;
  {
    HeapPeak heap;
    const auto start = Clock::now();
    timing.ok = call();
    counted = seconds_since(start);
    timing.heap_bytes = heap.bytes();
    timing.allocations = heap.allocations();
  }
  timing.spent += counted;
  if (!timing.ok) return timing;
  if (counted >= kLongCall) {
    timing.seconds = std::min(warm_up, counted);
    return timing;
  }
  const int64_t calls = batch_calls(counted);
  std::vector<double> per_call;
  int batches = kBatches;
  if (calls == 1) {
    per_call.push_back(counted);
    batches = kSlowCalls - 1;
  }
  for (int b = 0; b < batches; ++b) {
    const auto start = Clock::now();
    for (int64_t i = 0; i < calls; ++i) {
      if (!call()) {
        timing.ok = false;
        timing.spent += seconds_since(start);
        return timing;
      }
    }
    const double batch = seconds_since(start);
    timing.spent += batch;
    per_call.push_back(batch / static_cast<double>(calls));
  }
  const auto middle = per_call.begin() + static_cast<std::ptrdiff_t>(per_call.size() / 2);
  std::ranges::nth_element(per_call, middle);
  timing.seconds = *middle;
  return timing;
}

}  // namespace polytess::bench
