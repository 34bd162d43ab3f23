#include "circuit/block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "circuit/component.h"
#include "circuit/lifetime.h"
#include "circuit/param.h"

namespace dibx {
namespace {

constexpr std::size_t kBlock = std::size_t{8} << 20;  // three blocks per chunk

std::uintptr_t chunk_of(const void* p) {
  return reinterpret_cast<std::uintptr_t>(p) & ~(BlockPool::kChunkBytes - 1);
}

// Allocates `count` blocks, marks the first and last bytes of each with its own number and
// checks that no block overlaps another.
std::vector<void*> fill(BlockPool& pool, int count) {
  std::vector<void*> blocks;
  for (int i = 0; i < count; ++i) {
    void* p = pool.allocate();
    EXPECT_NE(p, nullptr);
    if (!p) break;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u);
    static_cast<unsigned char*>(p)[0] = static_cast<unsigned char>(i + 1);
    static_cast<unsigned char*>(p)[pool.block_bytes() - 1] = static_cast<unsigned char>(i + 1);
    blocks.push_back(p);
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto* bytes = static_cast<const unsigned char*>(blocks[i]);
    EXPECT_EQ(bytes[0], i + 1);
    EXPECT_EQ(bytes[pool.block_bytes() - 1], i + 1);
  }
  return blocks;
}

TEST(BlockPool, BlocksShareAlignedChunksAndEmptyChunksGoBack) {
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain pages forced" : "huge pages advised");
    BlockPool pool(kBlock);
    pool.set_plain_pages(plain);
    ASSERT_EQ(pool.blocks_per_chunk(), 3);
    std::vector<void*> blocks = fill(pool, 10);  // four chunks, the last one partly used
    std::set<std::uintptr_t> chunks;
    for (void* p : blocks) chunks.insert(chunk_of(p));
    EXPECT_EQ(chunks.size(), 4u);
    BlockPool::Stats s = pool.stats();
    EXPECT_EQ(s.chunks, 4);
    EXPECT_EQ(s.blocks_in_use, 10);
    EXPECT_EQ(s.spare_chunks, 0);
    EXPECT_EQ(s.plain_chunks + s.huge_chunks, 4);
    if (plain) {
      EXPECT_EQ(s.huge_chunks, 0);
    }

    for (void* p : blocks) pool.release(p);
    s = pool.stats();
    EXPECT_EQ(s.blocks_in_use, 0);
    EXPECT_EQ(s.chunks, 4);
    EXPECT_EQ(s.spare_chunks, 4);
    EXPECT_EQ(s.unmapped_chunks, 0);

    // The empty chunks serve the next blocks without mapping new ones.
    blocks = fill(pool, 12);
    s = pool.stats();
    EXPECT_EQ(s.chunks, 4);
    EXPECT_EQ(s.spare_chunks, 0);
    EXPECT_EQ(s.plain_chunks + s.huge_chunks, 4);
    for (void* p : blocks) pool.release(p);
  }
}

TEST(BlockPool, EmptyChunksBeyondTheSparesAreUnmapped) {
  BlockPool pool(kBlock);
  pool.set_plain_pages(true);  // only the bytes touched are backed
  const int chunks = BlockPool::kSpareChunks + 2;
  const std::vector<void*> blocks = fill(pool, 3 * chunks);
  EXPECT_EQ(pool.stats().chunks, chunks);
  for (void* p : blocks) pool.release(p);
  const BlockPool::Stats s = pool.stats();
  EXPECT_EQ(s.chunks, BlockPool::kSpareChunks);
  EXPECT_EQ(s.spare_chunks, BlockPool::kSpareChunks);
  EXPECT_EQ(s.unmapped_chunks, 2);
  EXPECT_EQ(s.blocks_in_use, 0);
}

TEST(BlockPool, AReleasedBlockServesTheNextAllocation) {
  BlockPool pool(kBlock);
  std::vector<void*> blocks = fill(pool, 5);
  pool.release(blocks[3]);  // in the second chunk, which had one free block
  pool.release(blocks[1]);  // the first chunk was full and opens again
  EXPECT_EQ(pool.allocate(), blocks[1]);
  EXPECT_EQ(pool.allocate(), blocks[3]);
  EXPECT_EQ(pool.stats().chunks, 2);
  pool.release(nullptr);  // ignored
  EXPECT_EQ(pool.stats().blocks_in_use, 5);
  // Blocks still held when the pool goes away are returned with their chunks.
}

// The component records of designs come from the shared pool, with or without huge pages.
TEST(BlockPool, DesignsTakeTheirComponentsFromThePoolAndGiveThemBack) {
  for (const bool plain : {true, false}) {
    SCOPED_TRACE(plain ? "plain pages forced" : "huge pages advised");
    BlockPool& pool = component_block_pool();
    pool.set_plain_pages(plain);
    const BlockPool::Stats before = pool.stats();
    const int count = kComponentBlock * pool.blocks_per_chunk() + 5;  // two chunks
    {
      CircuitPtr a(circuit_create());
      ASSERT_TRUE(a);
      for (int n = 1; n <= count; ++n) {
        ASSERT_EQ(circuit_add_component(*a, kSegment), n);
        set_param(circuit_component(a.get(), n)->endpoints[kBegin].x, n);
      }
      EXPECT_EQ(pool.stats().blocks_in_use, before.blocks_in_use + (count + 1 + 31) / 32);
      CircuitPtr b(circuit_create());
      ASSERT_TRUE(b);
      circuit_copy(*b, *a);
      ASSERT_EQ(b->component_count, count);
      for (int n = 1; n <= count; n += 97) {
        EXPECT_EQ(circuit_component(b.get(), n)->endpoints[kBegin].x.value, n);
      }
    }
    const BlockPool::Stats after = pool.stats();
    EXPECT_EQ(after.blocks_in_use, before.blocks_in_use);
    EXPECT_LE(after.chunks, before.chunks + BlockPool::kSpareChunks);
    if (plain) {
      EXPECT_EQ(after.huge_chunks, before.huge_chunks);
    }
    pool.set_plain_pages(false);
  }
}

// A design's fixed tables come zero-filled whatever memory they reuse, and a freed table's
// memory serves the next one of its size.
TEST(DesignArrays, AreZeroFilledAndReused) {
  for (const std::size_t bytes :
       {std::size_t{100}, std::size_t{70000}, std::size_t{300000}, std::size_t{20} << 20}) {
    SCOPED_TRACE(bytes);
    auto* first = static_cast<unsigned char*>(design_array_alloc(bytes));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 64, 0u);
    std::memset(first, 0xab, bytes);
    design_array_free(first);
    auto* again = static_cast<unsigned char*>(design_array_alloc(bytes));
    ASSERT_NE(again, nullptr);
    if (bytes >= 70000 && bytes < (std::size_t{16} << 20)) {
      EXPECT_EQ(again, first);
    }
    EXPECT_EQ(again[0], 0);
    EXPECT_EQ(again[bytes / 2], 0);
    EXPECT_EQ(again[bytes - 1], 0);
    design_array_free(again);
  }
  design_array_free(nullptr);  // ignored
}

}  // namespace
}  // namespace dibx
