#include "runtime/text.h"

#include <cstring>

namespace dibx {

bool copy_bounded(char* dst, std::size_t size, std::string_view src) noexcept {
  if (size == 0 || dst == nullptr) return src.empty();
  const std::size_t n = src.size() < size ? src.size() : size - 1;
  if (n > 0) std::memmove(dst, src.data(), n);
  dst[n] = '\0';
  return n == src.size();
}

}  // namespace dibx
