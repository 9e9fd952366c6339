// Counts the heap bytes in use while a measurement is open, by replacing
// malloc and its family (operator new draws on malloc, so C and C++
// libraries alike are seen). Sizes are the allocator's usable sizes.
// Also counts the allocations made while open.
#pragma once

#include <cstdint>

namespace polytess::bench {

class HeapPeak {
 public:
  // Starts counting from the bytes in use now.
  HeapPeak();
  ~HeapPeak();
  HeapPeak(const HeapPeak&) = delete;
  HeapPeak& operator=(const HeapPeak&) = delete;
  // The most bytes in use above the start so far.
  uint64_t bytes() const;
  // The blocks allocated so far, a realloc counting as one.
  uint64_t allocations() const;
};

}  // namespace polytess::bench
