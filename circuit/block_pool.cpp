#include "circuit/block_pool.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "circuit/circuit.h"
#include "circuit/component.h"

#if defined(__SANITIZE_ADDRESS__)
#define DIBX_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DIBX_POOL_ASAN 1
#endif
#endif

#ifdef DIBX_POOL_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace dibx {
namespace {

constexpr std::size_t kHeaderBytes = BlockPool::kChunkBytes - BlockPool::kChunkRoom;
constexpr std::size_t kBlockAlign = 64;

std::size_t block_stride(std::size_t block_bytes) noexcept {
  return (block_bytes + kBlockAlign - 1) / kBlockAlign * kBlockAlign;
}

// Sanitizer builds: free blocks are poisoned so that a use after release is caught, and each
// chunk is a root region so that leak checking sees the heap objects components point to.
void mark_free(void* p, std::size_t bytes) noexcept {
#ifdef DIBX_POOL_ASAN
  ASAN_POISON_MEMORY_REGION(p, bytes);
#else
  (void)p;
  (void)bytes;
#endif
}
void mark_used(void* p, std::size_t bytes) noexcept {
#ifdef DIBX_POOL_ASAN
  ASAN_UNPOISON_MEMORY_REGION(p, bytes);
#else
  (void)p;
  (void)bytes;
#endif
}
void watch_region(void* p, std::size_t bytes, bool watch) noexcept {
#ifdef DIBX_POOL_ASAN
  if (watch) {
    __lsan_register_root_region(p, bytes);
  } else {
    __lsan_unregister_root_region(p, bytes);
  }
#else
  (void)p;
  (void)bytes;
  (void)watch;
#endif
}

}  // namespace

// The bookkeeping at the start of every chunk; blocks follow it.
struct BlockPool::Chunk {
  Chunk* prev;  // in the list of chunks with a free block
  Chunk* next;
  Chunk* all_prev;  // in the list of every chunk
  Chunk* all_next;
  std::uint64_t used[BlockPool::kMaxBlocksPerChunk / 64];  // bit i: block i is handed out
  int in_use;                                              // blocks handed out
  bool linked;  // in the list of chunks with a free block
};

BlockPool::BlockPool(std::size_t block_bytes) noexcept
    : block_bytes_(std::clamp<std::size_t>(block_bytes, 1, kChunkRoom)),
      blocks_per_chunk_(static_cast<int>(
          std::min<std::size_t>(kChunkRoom / block_stride(block_bytes_), kMaxBlocksPerChunk))) {}

BlockPool::~BlockPool() {
  while (all_) {
    Chunk* chunk = all_;
    all_ = chunk->all_next;
    unmap_chunk(chunk);
  }
}

BlockPool::Chunk* BlockPool::map_chunk() noexcept {
  static_assert(sizeof(Chunk) <= kHeaderBytes);
  // Twice the size is mapped and trimmed to a chunk aligned to its size.
  const std::size_t span = 2 * kChunkBytes;
  void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kChunkBytes - 1) & ~(kChunkBytes - 1);
  if (aligned > start) ::munmap(raw, aligned - start);
  const std::uintptr_t tail = aligned + kChunkBytes;
  if (start + span > tail) ::munmap(reinterpret_cast<void*>(tail), start + span - tail);
  void* memory = reinterpret_cast<void*>(aligned);
  const bool huge = !plain_pages_ && ::madvise(memory, kChunkBytes, MADV_HUGEPAGE) == 0;
  ++(huge ? stats_.huge_chunks : stats_.plain_chunks);
  ++stats_.chunks;
  watch_region(memory, kChunkBytes, true);
  auto* chunk = new (memory) Chunk{nullptr, nullptr, nullptr, all_, {}, 0, false};
  if (all_) all_->all_prev = chunk;
  all_ = chunk;
  mark_free(reinterpret_cast<char*>(memory) + kHeaderBytes, kChunkRoom);
  return chunk;
}

void BlockPool::unmap_chunk(Chunk* chunk) noexcept {
  if (chunk->linked) unlink(chunk);
  if (chunk->all_prev) chunk->all_prev->all_next = chunk->all_next;
  if (chunk->all_next) chunk->all_next->all_prev = chunk->all_prev;
  if (all_ == chunk) all_ = chunk->all_next;
  --stats_.chunks;
  ++stats_.unmapped_chunks;
  // Memory given back must not stay poisoned for whatever is mapped there next.
  mark_used(chunk, kChunkBytes);
  watch_region(chunk, kChunkBytes, false);
  ::munmap(chunk, kChunkBytes);
}

void BlockPool::link(Chunk* chunk) noexcept {
  chunk->prev = nullptr;
  chunk->next = open_;
  if (open_) open_->prev = chunk;
  open_ = chunk;
  chunk->linked = true;
}

void BlockPool::unlink(Chunk* chunk) noexcept {
  if (chunk->prev) chunk->prev->next = chunk->next;
  if (chunk->next) chunk->next->prev = chunk->prev;
  if (open_ == chunk) open_ = chunk->next;
  chunk->prev = chunk->next = nullptr;
  chunk->linked = false;
}

void* BlockPool::allocate() noexcept {
  const std::lock_guard lock(mutex_);
  if (!open_) {
    Chunk* chunk = map_chunk();
    if (!chunk) return nullptr;
    link(chunk);
    ++spare_;
  }
  Chunk* chunk = open_;
  if (chunk->in_use == 0) --spare_;
  int i = 0;
  for (std::uint64_t& word : chunk->used) {
    if (~word == 0) {
      i += 64;
      continue;
    }
    const int bit = std::countr_one(word);
    word |= std::uint64_t{1} << bit;
    i += bit;
    break;
  }
  assert(i < blocks_per_chunk_);
  if (++chunk->in_use == blocks_per_chunk_) unlink(chunk);
  ++stats_.blocks_in_use;
  char* block = reinterpret_cast<char*>(chunk) + kHeaderBytes +
                static_cast<std::size_t>(i) * block_stride(block_bytes_);
  mark_used(block, block_bytes_);
  return block;
}

void BlockPool::release(void* block) noexcept {
  if (!block) return;
  const std::lock_guard lock(mutex_);
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  auto* chunk = reinterpret_cast<Chunk*>(address & ~(kChunkBytes - 1));
  const std::size_t offset = address - reinterpret_cast<std::uintptr_t>(chunk) - kHeaderBytes;
  const auto i = static_cast<int>(offset / block_stride(block_bytes_));
  assert(offset % block_stride(block_bytes_) == 0 && i < blocks_per_chunk_);
  std::uint64_t& word = chunk->used[i / 64];
  const std::uint64_t bit = std::uint64_t{1} << (i % 64);
  assert(word & bit);
  word &= ~bit;
  --chunk->in_use;
  --stats_.blocks_in_use;
  mark_free(block, block_bytes_);
  if (!chunk->linked) link(chunk);
  if (chunk->in_use != 0) return;
  // The first huge page holds the bookkeeping and stays.
  constexpr std::size_t kKept = std::size_t{2} << 20;
  if (spare_ < kSpareChunks &&
      ::madvise(reinterpret_cast<char*>(chunk) + kKept, kChunkBytes - kKept, MADV_FREE) == 0) {
    ++spare_;
  } else {
    unmap_chunk(chunk);
  }
}

BlockPool::Stats BlockPool::stats() const noexcept {
  const std::lock_guard lock(mutex_);
  Stats s = stats_;
  s.spare_chunks = spare_;
  return s;
}

void BlockPool::set_plain_pages(bool plain) noexcept {
  const std::lock_guard lock(mutex_);
  plain_pages_ = plain;
}

BlockPool& component_block_pool() noexcept {
  // Never destroyed: designs held in static objects may be released after it would be.
  static BlockPool& pool = *new BlockPool(kComponentBlock * sizeof(Component));
  return pool;
}

namespace {

// Design arrays carry their size class in a header just before them (-1: from the heap).
constexpr std::size_t kArrayHeader = 64;
constexpr int kSmallestClass = 16;  // 64 KiB
constexpr int kLargestClass = 24;   // 16 MiB

BlockPool* array_pool(int size_class) noexcept {
  // Never destroyed, as the component pool.
  static BlockPool* const pools = [] {
    auto* all = static_cast<BlockPool*>(
        ::operator new(sizeof(BlockPool) * (kLargestClass - kSmallestClass + 1), std::nothrow));
    if (!all) return all;
    for (int c = kSmallestClass; c <= kLargestClass; ++c) {
      // Tables are touched only in part (a design uses a few monitors of hundreds): plain
      // pages back only what is used.
      (new (&all[c - kSmallestClass]) BlockPool(std::size_t{1} << c))->set_plain_pages(true);
    }
    return all;
  }();
  return pools ? &pools[size_class - kSmallestClass] : nullptr;
}

}  // namespace

void* design_array_alloc(std::size_t bytes) noexcept {
  if (bytes > (std::size_t{1} << kLargestClass) - kArrayHeader) {
    void* raw = std::aligned_alloc(kArrayHeader,
                                   (bytes + 2 * kArrayHeader - 1) / kArrayHeader * kArrayHeader);
    if (!raw) return nullptr;
    *static_cast<int*>(raw) = -1;
    char* array = static_cast<char*>(raw) + kArrayHeader;
    std::memset(array, 0, bytes);
    return array;
  }
  int size_class = kSmallestClass;
  while ((std::size_t{1} << size_class) < bytes + kArrayHeader) ++size_class;
  BlockPool* pool = array_pool(size_class);
  void* raw = pool ? pool->allocate() : nullptr;
  if (!raw) return nullptr;
  *static_cast<int*>(raw) = size_class;
  char* array = static_cast<char*>(raw) + kArrayHeader;
  std::memset(array, 0, bytes);
  return array;
}

void design_array_free(void* array) noexcept {
  if (!array) return;
  void* raw = static_cast<char*>(array) - kArrayHeader;
  const int size_class = *static_cast<const int*>(raw);
  if (size_class < 0) {
    std::free(raw);
  } else {
    array_pool(size_class)->release(raw);
  }
}

}  // namespace dibx
