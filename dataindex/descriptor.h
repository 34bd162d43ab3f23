// Writing descriptors into the browser's buffer.
#pragma once

#include "runtime/error.h"

namespace dibx {

// Formats into out[outsize]: at most outsize bytes including the terminator; a longer
// descriptor is cut to outsize - 1 characters. Nothing is written when out is null or
// outsize < 1.
void format_descriptor(char* out, int outsize, const char* format, ...) DIBX_PRINTF(3, 4);

// A null text reads as the empty text.
inline const char* or_empty(const char* text) noexcept { return text ? text : ""; }

}  // namespace dibx
