// Text operations on info and tags texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dibx {

// Strips delimiter characters from both ends of `text`, then cuts it at every run of
// delimiters. An empty text, or one of delimiters only, yields one empty token; otherwise no
// token is empty.
std::vector<std::string> split_tokens(std::string_view text, std::string_view delimiters);

// True when `text` begins with `prefix` (case-sensitive).
bool starts_with(std::string_view text, std::string_view prefix) noexcept;

}  // namespace dibx
