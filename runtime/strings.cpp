/*
 * Small text helpers that work on single bytes and ASCII letters; set_string also manages heap
 * copies, made with malloc and released with free.
 */
#include "runtime/strings.h"

#include <cstdlib>
#include <cstring>

#include "runtime/numbers.h"

namespace dibx {

int is_number(char* text) noexcept {
  if (!text) return 0;
  std::size_t n = std::strlen(text);
  // Works backwards so that mixed endings go too: "12.5 ,;" is cut to "12.5", and the caller's
  // buffer stays cut.
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == ',' || text[n - 1] == ';'))
    text[--n] = '\0';
  double value = 0.0;
  return parse_decimal({text, n}, value) ? 1 : 0;
}

bool set_string(char** target, const char* text) {
  if (!target) return false;
  // Copy before freeing: `text` may lie inside the string being replaced.
  char* copy = nullptr;
  if (text) {
    const std::size_t n = std::strlen(text) + 1;
    copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, text, n);
  }
  // The old string is freed even when the allocation failed, so the target does not keep outdated
  // text.
  std::free(*target);
  *target = copy;
  return copy || !text;
}

char* string_upper(char* text) noexcept {
  if (!text) return nullptr;
  for (; *text; ++text)
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
  return text;
}

bool equals_nocase(std::string_view a, std::string_view b) noexcept {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  // Equal lengths are also what keeps b[i] in range below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace dibx
