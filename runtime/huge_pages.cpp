/*
 * Narrows a memory range to whole aligned huge pages before advising the kernel.
 */
#include "runtime/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace dibx {

void advise_huge_pages(void* data, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  const std::uintptr_t last = (begin + bytes) / kHugePageBytes * kHugePageBytes;
  // Bytes from 1 MiB to 3 MiB hold no aligned page: both bounds round to 2 MiB.
  if (data && bytes >= kHugePageBytes && first < last) {
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace dibx
