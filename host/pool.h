// The host's memory pool: blocks carved from chunks it grows, each aligned
// to 16 bytes, valid until Reset or the last Release. For tests it counts
// its calls, can record the sizes asked for, and can fail from the k-th Alloc.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "shell/k5_host.h"

namespace polytess::host {

struct PoolStats {
  uint64_t allocs = 0;         // Alloc calls since creation, failed ones included
  uint64_t failed_allocs = 0;  // Alloc calls answered with null
  uint64_t resets = 0;
  uint64_t bytes_since_reset = 0;  // bytes handed out since the last Reset
  uint64_t peak_bytes = 0;         // the most bytes handed out between two Resets
  uint64_t chunk_bytes = 0;        // bytes held in chunks now
};

class HostPool final : public k5_POOL {
 public:
  // `on_destroy`, when given, is incremented as the last Release destroys the pool.
  explicit HostPool(size_t chunk_size = 65536, std::atomic<uint64_t>* on_destroy = nullptr);

  void DeleteThis() override;
  void* Alloc(size_t size) override;
  void PoolSlot5() override;
  void PoolSlot6() override;
  void PoolSlot7() override;
  int Reset() override;

  // From now on, the k-th Alloc counted from the last Reset (or creation)
  // and every later one fail; 0 turns failing off. Applies after Resets too.
  void fail_from(uint64_t k) {
    fail_from_ = k;
    watched_ = recording_ || fail_from_ != 0;
  }
  // Records the size of every Alloc call in order, failed ones included.
  void record_sizes(bool on) {
    recording_ = on;
    watched_ = recording_ || fail_from_ != 0;
  }
  const std::vector<size_t>& recorded_sizes() const { return sizes_; }
  void clear_recorded() { sizes_.clear(); }
  // Alloc calls since the last Reset (or creation).
  uint64_t allocs_since_reset() const { return allocs_since_reset_; }
  PoolStats stats() const;

 private:
  ~HostPool();
  void free_chunks();
  // Alloc where the bump of the cursor cannot answer: a test's recording or
  // failing is on, the current chunk is full, or the size is 0.
  void* alloc_slow(size_t size);
  void* carve(size_t size);

  struct Chunk {
    unsigned char* data;
    size_t size;
  };
  size_t chunk_size_;
  std::atomic<uint64_t>* on_destroy_;
  std::vector<Chunk> chunks_;
  size_t current_ = 0;             // chunk being carved
  unsigned char* cursor_ = nullptr;  // next free byte in it
  unsigned char* limit_ = nullptr;   // its end
  uint64_t fail_from_ = 0;
  uint64_t allocs_since_reset_ = 0;
  uint64_t allocs_before_reset_ = 0;  // Alloc calls up to the last Reset
  uint64_t bytes_since_reset_ = 0;
  bool recording_ = false;
  // Recording or failing is on: every Alloc takes the slow path.
  bool watched_ = false;
  std::vector<size_t> sizes_;
  // The counts Alloc's fast path does not keep; stats() adds them.
  PoolStats stats_;
};

}  // namespace polytess::host
