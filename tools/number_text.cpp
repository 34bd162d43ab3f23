/*
 * Formats a double with up to 17 significant digits, enough to read the same value back.
 */
#include "tools/number_text.h"

#include <charconv>

namespace dibx::cli {

std::string g17(double value) {
  char text[32];
  const auto [end, ec] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
  return ec == std::errc() ? std::string(text, end) : std::string("nan");
}

}  // namespace dibx::cli
