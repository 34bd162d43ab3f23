/*
 * Formats descriptor lines within the caller's size limit and quotes the values put into them, so
 * that a blank does not end a value early.
 */
#include "dataindex/descriptor.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace dibx {

void format_descriptor(char* out, int outsize, const char* format, ...) {
  if (!out || outsize < 1) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(out, static_cast<std::size_t>(outsize), format, args);
  va_end(args);
}

std::string descriptor_value(std::string_view value) {
  if (value.find_first_of(" \t\r\n'\\") == std::string_view::npos) return std::string(value);
  std::string out = "'";
  for (const char c : value) {
    // Escaping turns it's into 'it\'s'.
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

}  // namespace dibx
