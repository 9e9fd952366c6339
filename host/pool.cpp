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
  cursor_ = nullptr;
  limit_ = nullptr;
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
    if (need <= static_cast<size_t>(limit_ - cursor_)) {
      void* block = cursor_;
      cursor_ += need;
      return block;
    }
    if (++current_ < chunks_.size()) {
      cursor_ = chunks_[current_].data;
      limit_ = cursor_ + chunks_[current_].size;
    }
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
  cursor_ = data + need;
  limit_ = data + bytes;
  return data;
}

// Most blocks fit in the current chunk and are a bump of the cursor: every
// chunk's size and every block's rounded size is a multiple of the
// alignment, so the room left is one too, and any size from 1 up to the
// room rounds up to no more than the room.
void* HostPool::Alloc(size_t size) {
  ++allocs_since_reset_;
  if (!watched_ && size - 1 < static_cast<size_t>(limit_ - cursor_)) {
    void* block = cursor_;
    cursor_ += (size + kAlignment - 1) & ~(kAlignment - 1);
    bytes_since_reset_ += size;
    return block;
  }
  return alloc_slow(size);
}

void* HostPool::alloc_slow(size_t size) {
  if (recording_) {
    try {
      sizes_.push_back(size);
    } catch (const std::bad_alloc&) {
      recording_ = false;  // a test's record, not worth failing the module's call for
      watched_ = fail_from_ != 0;
    }
  }
  void* block = nullptr;
  if (fail_from_ == 0 || allocs_since_reset_ < fail_from_) block = carve(size);
  if (block == nullptr) {
    ++stats_.failed_allocs;
    return nullptr;
  }
  bytes_since_reset_ += size;
  return block;
}

PoolStats HostPool::stats() const {
  PoolStats now = stats_;
  now.allocs = allocs_before_reset_ + allocs_since_reset_;
  now.bytes_since_reset = bytes_since_reset_;
  if (bytes_since_reset_ > now.peak_bytes) now.peak_bytes = bytes_since_reset_;
  return now;
}

// Keeps the chunks for reuse: a steady state allocates nothing new.
int HostPool::Reset() {
  ++stats_.resets;
  if (bytes_since_reset_ > stats_.peak_bytes) stats_.peak_bytes = bytes_since_reset_;
  allocs_before_reset_ += allocs_since_reset_;
  allocs_since_reset_ = 0;
  bytes_since_reset_ = 0;
  current_ = 0;
  cursor_ = chunks_.empty() ? nullptr : chunks_[0].data;
  limit_ = chunks_.empty() ? nullptr : cursor_ + chunks_[0].size;
  return 1;
}

void HostPool::PoolSlot5() { unexpected_slot(5); }
void HostPool::PoolSlot6() { unexpected_slot(6); }
void HostPool::PoolSlot7() { unexpected_slot(7); }

}  // namespace polytess::host
