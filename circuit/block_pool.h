// Memory for the large per-design arrays (the blocks of component records).
//
// Blocks come from 32 MiB chunks aligned to their size and advised for transparent huge
// pages (2 MiB), so that a large design faults in a few hundred pages instead of tens of
// thousands; a chunk this large wastes under 1 % of itself on the room left after its last
// block. Where the kernel refuses the advice, the chunk is used with plain pages, and only
// the pages touched are ever backed. A released block serves the next allocation. When no
// block of a chunk is used, the chunk goes back to the system: its pages past the first huge
// page are handed back with MADV_FREE, so that the kernel takes them when it needs memory and
// the next design writes into them without faults while it has not, and the chunk is kept for
// the next allocations; beyond kSpareChunks such chunks (or where MADV_FREE is refused) it is
// unmapped.
// Blocks are handed out uninitialised. A pool is safe to use from several threads.
#pragma once

#include <cstddef>
#include <mutex>

namespace dibx {

class BlockPool {
 public:
  static constexpr std::size_t kChunkBytes = std::size_t{32} << 20;
  // Room of a chunk for blocks (the rest holds the chunk's bookkeeping).
  static constexpr std::size_t kChunkRoom = kChunkBytes - 128;
  static constexpr int kMaxBlocksPerChunk = 256;
  // Most empty chunks kept mapped for the next allocations.
  static constexpr int kSpareChunks = 32;

  // Blocks of `block_bytes` bytes (1 .. kChunkRoom).
  explicit BlockPool(std::size_t block_bytes) noexcept;
  // Returns every chunk to the system; blocks still in use become invalid.
  ~BlockPool();
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // One block, aligned to 64 bytes; null when the system has no memory for a new chunk.
  void* allocate() noexcept;
  // Gives back a block obtained from allocate(); null is ignored.
  void release(void* block) noexcept;

  struct Stats {
    int chunks = 0;           // chunks held now
    int blocks_in_use = 0;    // blocks handed out and not released
    int huge_chunks = 0;      // chunks mapped so far whose huge-page advice was taken
    int plain_chunks = 0;     // chunks mapped so far that use plain pages
    int spare_chunks = 0;     // chunks held now with no block in use
    int unmapped_chunks = 0;  // chunks unmapped so far
  };
  Stats stats() const noexcept;

  // With `plain` set, new chunks are not advised for huge pages, as if the kernel refused.
  void set_plain_pages(bool plain) noexcept;

  std::size_t block_bytes() const noexcept { return block_bytes_; }
  int blocks_per_chunk() const noexcept { return blocks_per_chunk_; }

 private:
  struct Chunk;
  Chunk* map_chunk() noexcept;
  void unmap_chunk(Chunk* chunk) noexcept;
  void link(Chunk* chunk) noexcept;
  void unlink(Chunk* chunk) noexcept;

  mutable std::mutex mutex_;
  std::size_t block_bytes_;
  int blocks_per_chunk_;
  bool plain_pages_ = false;
  Chunk* open_ = nullptr;  // chunks with a free block, most recently opened first
  Chunk* all_ = nullptr;   // every chunk held
  int spare_ = 0;          // empty chunks among them
  Stats stats_;
};

// The pool of component blocks (kComponentBlock records each), shared by every design.
BlockPool& component_block_pool() noexcept;

// Zero-filled memory for one of a design's fixed-size tables (pathways, monitors, launch
// fields, ...) of `bytes` bytes, aligned to 64 bytes: from the pool of its size class (powers
// of two from 64 KiB to 16 MiB; plain pages), so that a freed design's tables serve the next
// design, or from the heap for other sizes. Null when memory runs out.
void* design_array_alloc(std::size_t bytes) noexcept;
// Releases memory from design_array_alloc; null is ignored.
void design_array_free(void* array) noexcept;

}  // namespace dibx
