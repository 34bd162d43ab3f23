// Locale-independent number parsing.
#pragma once

#include <string_view>

namespace dibx {

// Parses a whole decimal floating-point text: optional sign, digits with an optional point,
// optional exponent ("e" or "E", optional sign, digits). No blanks, no hexadecimal forms, no
// "inf" or "nan" words. Returns false (and leaves `out` alone) unless all of `text` is used.
bool parse_decimal(std::string_view text, double& out) noexcept;

// Parses the longest decimal prefix after leading blanks (as the C "%d" conversion does for
// integers): optional sign and digits; no digits reads as 0. Values beyond the int range
// saturate.
int parse_leading_int(std::string_view text) noexcept;

// Parses the longest decimal floating prefix after leading blanks (as the C "%lf"
// conversion does, without "inf", "nan" or hexadecimal forms): optional sign, digits with an
// optional point, optional exponent. No digits reads as 0; overflow gives +-HUGE_VAL.
double parse_leading_double(std::string_view text) noexcept;

}  // namespace dibx
