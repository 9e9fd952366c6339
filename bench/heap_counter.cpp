/*
 * Passes each C allocation request on to glibc. While a HeapPeak lives, counted_in and counted_out
 * adjust file-wide totals by the block's usable size around those calls; otherwise they leave them
 * alone. The totals are shared, so only one HeapPeak may be open at a time: a second would zero
 * the first's figures.
 */
#include "bench/heap_counter.h"

#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

// glibc's own allocator, under the names it exports for replacements.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

// The benchmarks measure on one thread; the counters are plain.
bool counting = false;
// Signed, as freeing a block from before the start takes it below zero: free 100 bytes, allocate
// 60, and it is -40 with peak still 0.
int64_t in_use = 0;
int64_t peak = 0;
uint64_t allocated_blocks = 0;

void counted_in(void* block) {
  if (!counting || block == nullptr) return;
  ++allocated_blocks;
  in_use += static_cast<int64_t>(malloc_usable_size(block));
  peak = std::max(peak, in_use);
}

void counted_out(void* block) {
  if (counting && block != nullptr) in_use -= static_cast<int64_t>(malloc_usable_size(block));
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  void* block = __libc_malloc(size);
  counted_in(block);
  return block;
}

void* calloc(size_t count, size_t size) {
  void* block = __libc_calloc(count, size);
  counted_in(block);
  return block;
}

void* realloc(void* block, size_t size) {
  counted_out(block);
  void* moved = __libc_realloc(block, size);
  // Null for a nonzero size means failure: the old block is still live and is counted back in. For
  // size 0 it was freed, so nothing is added.
  counted_in(moved != nullptr || size == 0 ? moved : block);
  return moved;
}

void* memalign(size_t alignment, size_t size) {
  void* block = __libc_memalign(alignment, size);
  counted_in(block);
  return block;
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
  void* block = memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}

void free(void* block) {
  // Comes first because the size can be read only while the block is live.
  counted_out(block);
  __libc_free(block);
}

}  // extern "C"

namespace polytess::bench {

HeapPeak::HeapPeak() {
  in_use = 0;
  peak = 0;
  allocated_blocks = 0;
  counting = true;
}

HeapPeak::~HeapPeak() { counting = false; }

uint64_t HeapPeak::bytes() const { return static_cast<uint64_t>(peak); }

uint64_t HeapPeak::allocations() const { return allocated_blocks; }

}  // namespace polytess::bench
