#include "runtime/numbers.h"

#include <charconv>
#include <climits>
#include <cmath>

namespace dibx {

namespace {

bool is_c_space(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// For an unsigned decimal text whose value is out of the double range: true when it is too
// large (overflow), false when too small (underflow). Decided by the decimal exponent of its
// first significant digit plus its exponent part, both counted exactly enough for any text.
bool too_large(std::string_view body) noexcept {
  std::size_t i = 0;
  while (i < body.size() && body[i] == '0') ++i;
  long long magnitude = 0;
  const std::size_t int_start = i;
  while (i < body.size() && is_digit(body[i])) ++i;
  if (i > int_start) {
    magnitude = static_cast<long long>(i - int_start) - 1;
  } else if (i < body.size() && body[i] == '.') {
    const std::size_t zeros_start = ++i;
    while (i < body.size() && body[i] == '0') ++i;
    magnitude = -static_cast<long long>(i - zeros_start) - 1;
  }
  while (i < body.size() && body[i] != 'e' && body[i] != 'E') ++i;
  long long exponent = 0;
  if (i < body.size()) {
    ++i;
    bool negative = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) negative = body[i++] == '-';
    constexpr long long kCap = 1LL << 40;  // far beyond any range; keeps the sum exact
    for (; i < body.size() && is_digit(body[i]); ++i)
      exponent = exponent < kCap ? exponent * 10 + (body[i] - '0') : kCap;
    if (negative) exponent = -exponent;
  }
  return magnitude + exponent > 0;
}

}  // namespace

bool parse_decimal(std::string_view text, double& out) noexcept {
  if (text.empty()) return false;
  std::size_t start = 0;
  const bool negative = text[0] == '-';
  if (text[0] == '+' || text[0] == '-') start = 1;
  const std::string_view body = text.substr(start);
  // from_chars would also take "inf"/"nan" words; a decimal text starts with a digit or '.'.
  if (body.empty() || !((body[0] >= '0' && body[0] <= '9') || body[0] == '.')) return false;
  double value = 0.0;
  const char* first = body.data();
  const char* last = first + body.size();
  auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ptr != last) return false;
  if (ec == std::errc::result_out_of_range) {
    // Keep what strtod would give: overflow to infinity, underflow to zero.
    value = too_large(body) ? HUGE_VAL : 0.0;
  } else if (ec != std::errc()) {
    return false;
  }
  out = negative ? -value : value;
  return true;
}

int parse_leading_int(std::string_view text) noexcept {
  std::size_t i = 0;
  while (i < text.size() && is_c_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

double parse_leading_double(std::string_view text) noexcept {
  std::size_t i = 0;
  while (i < text.size() && is_c_space(text[i])) ++i;
  const std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && is_digit(text[j])) {
      while (j < text.size() && is_digit(text[j])) ++j;
      i = j;
    }
  }
  double value = 0.0;
  parse_decimal(text.substr(start, i - start), value);
  return value;
}

}  // namespace dibx
