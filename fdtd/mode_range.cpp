// The mode range syntax of multimode launches.
#include <string_view>

#include "fdtd/launch.h"
#include "runtime/numbers.h"

namespace dibx {

// Scans left to right and reports no errors: "(0-4:2)" gives 0, 4, 2 and "3-" gives 3, kAllModes,
// 1. Null or empty text gives 0, 0, 1, and unread characters such as ")" are ignored.
void parse_mode_range(const char* text, int& first, int& last, int& step) {
  std::string_view t = text != nullptr ? text : "";
  std::size_t i = 0;
  auto number = [&](int& out) {
    std::size_t j = i;
    while (j < t.size() && t[j] >= '0' && t[j] <= '9') ++j;
    // Without a digit, out and the position stay unchanged, so a preset value stands.
    if (j == i) return false;
    const int value = parse_leading_int(t.substr(i, j - i));
    out = value;
    i = j;
    return true;
  };
  if (i < t.size() && t[i] == '(') ++i;
  first = 0;
  if (i < t.size() && t[i] == '*') {
    ++i;
    last = kAllModes;
  } else {
    number(first);
    last = first;
    if (i < t.size() && t[i] == '-') {
      ++i;
      if (!number(last)) last = kAllModes;
    }
  }
  step = 1;
  if (i < t.size() && t[i] == ':') {
    ++i;
    number(step);
  }
  if (step < 1) step = 1;
}

}  // namespace dibx
