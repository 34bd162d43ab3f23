#include "runtime/strings.h"

#include <cstring>

#include "runtime/numbers.h"

namespace dibx {

int is_number(char* text) noexcept {
  if (!text) return 0;
  std::size_t n = std::strlen(text);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == ',' || text[n - 1] == ';'))
    text[--n] = '\0';
  double value = 0.0;
  return parse_decimal({text, n}, value) ? 1 : 0;
}

}  // namespace dibx
