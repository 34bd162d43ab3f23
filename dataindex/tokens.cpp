/*
 * Adapts the shared text splitter to owned strings and adds a prefix test.
 */
#include "dataindex/tokens.h"

#include "runtime/text.h"

namespace dibx {

std::vector<std::string> split_tokens(std::string_view text, std::string_view delimiters) {
  const std::vector<std::string_view> pieces = split_views(text, delimiters);
  if (pieces.empty()) return {std::string()};
  return {pieces.begin(), pieces.end()};
}

bool starts_with(std::string_view text, std::string_view prefix) noexcept {
  // substr stops at the end of a shorter text, which then compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace dibx
