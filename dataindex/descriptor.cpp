#include "dataindex/descriptor.h"

#include <cstdarg>
#include <cstdio>

namespace dibx {

void format_descriptor(char* out, int outsize, const char* format, ...) {
  if (!out || outsize < 1) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(out, static_cast<std::size_t>(outsize), format, args);
  va_end(args);
}

}  // namespace dibx
