// The host layer's pool: blocks aligned and apart, chunks kept and reused
// across Resets, a block larger than a chunk on its own, failing from the
// k-th Alloc, and its counts. The bump of the cursor and the slow path that
// recording or failing takes must hand out the same blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/pool.h"

namespace {

using polytess::host::HostPool;

// Released at the end of a test (the pool's destructor is private).
struct PoolHandle {
  explicit PoolHandle(size_t chunk_size) : pool(new HostPool(chunk_size)) {}
  ~PoolHandle() { pool->Release(); }
  HostPool* pool;
};

// Sizes crossing a 64-byte chunk's end several times, a size 0, and one
// larger than a chunk between them.
const std::vector<size_t> kSizes = {40, 1, 16, 17, 0, 80, 15, 33, 200, 48, 16, 64, 1, 31, 32};

std::vector<uintptr_t> addresses(HostPool& pool, const std::vector<size_t>& sizes) {
  std::vector<uintptr_t> out;
  for (size_t size : sizes) out.push_back(reinterpret_cast<uintptr_t>(pool.Alloc(size)));
  return out;
}

TEST(HostPool, BlocksAreAlignedAndApartAcrossChunks) {
  PoolHandle h(64);
  const std::vector<uintptr_t> got = addresses(*h.pool, kSizes);
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_NE(got[i], 0u) << "block " << i;
    EXPECT_EQ(got[i] % 16, 0u) << "block " << i;
    const size_t size_i = kSizes[i] == 0 ? 1 : kSizes[i];
    for (size_t j = 0; j < i; ++j) {
      const size_t size_j = kSizes[j] == 0 ? 1 : kSizes[j];
      const bool apart = got[i] + size_i <= got[j] || got[j] + size_j <= got[i];
      EXPECT_TRUE(apart) << "blocks " << j << " and " << i << " overlap";
    }
  }
}

TEST(HostPool, ResetReusesTheChunksInTheSameOrder) {
  PoolHandle h(64);
  const std::vector<uintptr_t> first = addresses(*h.pool, kSizes);
  const uint64_t chunk_bytes = h.pool->stats().chunk_bytes;
  h.pool->Reset();
  EXPECT_EQ(addresses(*h.pool, kSizes), first);
  EXPECT_EQ(h.pool->stats().chunk_bytes, chunk_bytes) << "a Reset let the pool grow";
}

// The blocks that do not follow the one before in its chunk: each starts a chunk.
std::vector<size_t> chunk_starts(const std::vector<uintptr_t>& got, const std::vector<size_t>& sizes) {
  std::vector<size_t> out;
  for (size_t i = 1; i < got.size(); ++i) {
    const size_t rounded = sizes[i - 1] == 0 ? 16 : (sizes[i - 1] + 15) / 16 * 16;
    if (got[i] != got[i - 1] + rounded) out.push_back(i);
  }
  return out;
}

TEST(HostPool, RecordingHandsOutTheSameBlocks) {
  for (size_t chunk_size : {64u, 4096u}) {
    PoolHandle plain(chunk_size);
    PoolHandle recorded(chunk_size);
    recorded.pool->record_sizes(true);
    const std::vector<uintptr_t> a = addresses(*plain.pool, kSizes);
    const std::vector<uintptr_t> b = addresses(*recorded.pool, kSizes);
    EXPECT_EQ(chunk_starts(a, kSizes), chunk_starts(b, kSizes)) << "chunks of " << chunk_size;
    EXPECT_EQ(plain.pool->stats().chunk_bytes, recorded.pool->stats().chunk_bytes);
    EXPECT_EQ(recorded.pool->recorded_sizes(), kSizes);
  }
}

TEST(HostPool, FailsFromTheKthAllocAfterEachReset) {
  PoolHandle h(64);
  h.pool->fail_from(4);
  for (int round = 0; round < 2; ++round) {
    const std::vector<uintptr_t> got = addresses(*h.pool, {16, 16, 16, 16, 16});
    EXPECT_NE(got[2], 0u) << "round " << round;
    EXPECT_EQ(got[3], 0u) << "round " << round;
    EXPECT_EQ(got[4], 0u) << "round " << round;
    h.pool->Reset();
  }
  h.pool->fail_from(0);
  EXPECT_NE(h.pool->Alloc(16), nullptr);
  EXPECT_EQ(h.pool->stats().allocs, 11u);
  EXPECT_EQ(h.pool->stats().failed_allocs, 4u);
}

TEST(HostPool, CountsBytesAndTheirPeakBetweenResets) {
  PoolHandle h(64);
  addresses(*h.pool, {40, 1, 17});
  EXPECT_EQ(h.pool->stats().bytes_since_reset, 58u);
  EXPECT_EQ(h.pool->stats().peak_bytes, 58u);
  h.pool->Reset();
  addresses(*h.pool, {10});
  EXPECT_EQ(h.pool->stats().bytes_since_reset, 10u);
  EXPECT_EQ(h.pool->stats().peak_bytes, 58u);
  addresses(*h.pool, {100});
  EXPECT_EQ(h.pool->stats().peak_bytes, 110u);
  EXPECT_EQ(h.pool->stats().resets, 1u);
  EXPECT_EQ(h.pool->allocs_since_reset(), 2u);
}

}  // namespace
