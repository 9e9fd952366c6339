#include "host/pool.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace polytess::host {

namespace {

constexpr size_t kAlignment = 16;

size_t round_up(size_t n) { return (n + kAlignment - 1) / kAlignment * kAlignment; }

[[noreturn]] void unexpected_slot(int slot) {
  std::fprintf(stderr, "host pool: unexpected call to slot %d\n", slot);
  std::abort();
}

}  // namespace

HostPool::HostPool(size_t chunk_size, std::atomic<uint64_t>* on_destroy)
    : chunk_size_(round_up(chunk_size)), on_destroy_(on_destroy) {}

HostPool::~HostPool() { free_chunks(); }

void HostPool::free_chunks() {
  for (const Chunk& c : chunks_) ::operator delete(c.data, std::align_val_t{kAlignment});
  chunks_.clear();
  current_ = 0;
  offset_ = 0;
  stats_.chunk_bytes = 0;
}

void HostPool::DeleteThis() {
  if (on_destroy_ != nullptr) ++*on_destroy_;
  delete this;
}

// Carves from the current chunk, moving on to the next kept chunk or growing
// a new one when it is full; a block larger than a chunk gets its own.
void* HostPool::carve(size_t size) {
  const size_t need = round_up(size == 0 ? 1 : size);
  while (current_ < chunks_.size()) {
    Chunk& c = chunks_[current_];
    if (offset_ + need <= c.size) {
      void* block = c.data + offset_;
      offset_ += need;
      return block;
    }
    ++current_;
    offset_ = 0;
  }
  const size_t bytes = need > chunk_size_ ? need : chunk_size_;
  auto* data = static_cast<unsigned char*>(
      ::operator new(bytes, std::align_val_t{kAlignment}, std::nothrow));
  if (data == nullptr) return nullptr;
  // No exception may cross into the module: a full list of chunks is a failed Alloc too.
  try {
    chunks_.push_back({data, bytes});
  } catch (const std::bad_alloc&) {
    ::operator delete(data, std::align_val_t{kAlignment});
    return nullptr;
  }
  stats_.chunk_bytes += bytes;
  current_ = chunks_.size() - 1;
  offset_ = need;
  return data;
}

void* HostPool::Alloc(size_t size) {
  ++stats_.allocs;
  ++allocs_since_reset_;
  if (recording_) {
    try {
      sizes_.push_back(size);
    } catch (const std::bad_alloc&) {
      recording_ = false;  // a test's record, not worth failing the module's call for
    }
  }
  void* block = nullptr;
  if (fail_from_ == 0 || allocs_since_reset_ < fail_from_) block = carve(size);
  if (block == nullptr) {
    ++stats_.failed_allocs;
    return nullptr;
  }
  stats_.bytes_since_reset += size;
  if (stats_.bytes_since_reset > stats_.peak_bytes) stats_.peak_bytes = stats_.bytes_since_reset;
  return block;
}

// Keeps the chunks for reuse: a steady state allocates nothing new.
int HostPool::Reset() {
  ++stats_.resets;
  current_ = 0;
  offset_ = 0;
  allocs_since_reset_ = 0;
  stats_.bytes_since_reset = 0;
  return 1;
}

void HostPool::PoolSlot5() { unexpected_slot(5); }
void HostPool::PoolSlot6() { unexpected_slot(6); }
void HostPool::PoolSlot7() { unexpected_slot(7); }

}  // namespace polytess::host
