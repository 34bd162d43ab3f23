// Writing descriptors into the browser's buffer.
#pragma once

#include <string>
#include <string_view>

#include "runtime/error.h"

namespace dibx {

// Formats into out[outsize]: at most outsize bytes including the terminator; a longer
// descriptor is cut to outsize - 1 characters. Nothing is written when out is null or
// outsize < 1.
void format_descriptor(char* out, int outsize, const char* format, ...) DIBX_PRINTF(3, 4);

// A value of a descriptor's key=value word (a file name, a prefix): as it is when it holds no
// blank, tab, line end, quote or backslash; otherwise in single quotes, a quote or backslash
// inside preceded by a backslash ("my run_qvs.dat" -> 'my run_qvs.dat'), as parse_descriptor
// reads it back.
std::string descriptor_value(std::string_view value);

// A null text reads as the empty text.
inline const char* or_empty(const char* text) noexcept { return text ? text : ""; }

}  // namespace dibx
