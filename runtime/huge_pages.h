// Advice for large arrays written once from start to end: back them with transparent huge
// pages where the system offers them, so that filling one faults once per 2 MiB instead of
// once per 4 KiB page.
#pragma once

#include <cstddef>

namespace dibx {

// The size of a transparent huge page on this platform.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Advises the whole huge pages inside [data, data + bytes) for transparent huge pages. Does
// nothing for less than one whole huge page or where the system refuses the advice; never
// fails. Best before the memory is first touched.
void advise_huge_pages(void* data, std::size_t bytes) noexcept;

}  // namespace dibx
