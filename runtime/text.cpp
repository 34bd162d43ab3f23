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

std::vector<std::string_view> split_views(std::string_view text, std::string_view delimiters) {
  std::vector<std::string_view> pieces;
  std::size_t pos = text.find_first_not_of(delimiters);
  while (pos != std::string_view::npos) {
    const std::size_t end = text.find_first_of(delimiters, pos);
    pieces.push_back(text.substr(pos, end == std::string_view::npos ? end : end - pos));
    if (end == std::string_view::npos) break;
    pos = text.find_first_not_of(delimiters, end);
  }
  return pieces;
}

}  // namespace dibx
