// Locale-independent number formatting and parsing: the one place numbers become text and
// text becomes numbers, whatever locale (a decimal comma, say) the host process has set.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dibx {

// Formats `value` as printf's "%.<precision>lg" does in the C locale; precision 10 is the
// library's convention for numbers in files and texts ("0.3", "1e+20", "-2.5e-07", "inf").
std::string format_number(double value, int precision = 10);
// The same into `out` of `size` bytes (cut and terminated when it does not fit); returns out.
char* format_number(char* out, std::size_t size, double value, int precision = 10);

// Scans the longest decimal floating-point number at `first` (no leading blanks: optional
// sign, digits with an optional point, optional exponent; also "inf", "infinity" and "nan" in
// any case, as the C "%lf" conversion reads them). Values beyond the double range give
// +-HUGE_VAL or zero, as strtod does. Returns the end of the number, or `first` (leaving
// `out` alone) when there is none.
const char* scan_number(const char* first, const char* last, double& out) noexcept;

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
