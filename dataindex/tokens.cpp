#include "dataindex/tokens.h"

namespace dibx {

std::vector<std::string> split_tokens(std::string_view text, std::string_view delimiters) {
  std::vector<std::string> tokens;
  std::size_t pos = text.find_first_not_of(delimiters);
  while (pos != std::string_view::npos) {
    const std::size_t end = text.find_first_of(delimiters, pos);
    tokens.emplace_back(text.substr(pos, end == std::string_view::npos ? end : end - pos));
    if (end == std::string_view::npos) break;
    pos = text.find_first_not_of(delimiters, end);
  }
  if (tokens.empty()) tokens.emplace_back();
  return tokens;
}

bool starts_with(std::string_view text, std::string_view prefix) noexcept {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace dibx
