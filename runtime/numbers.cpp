#include "runtime/numbers.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "runtime/text.h"

namespace dibx {

namespace {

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

std::string format_number(double value, int precision) {
  char buffer[64];
  return format_number(buffer, sizeof buffer, value, precision);
}

char* format_number(char* out, std::size_t size, double value, int precision) {
  if (!out || size == 0) return out;
  // Enough for any "%.17g" text; more digits than a double holds add nothing.
  char buffer[64];
  const int digits = precision < 1 ? 1 : precision > 17 ? 17 : precision;
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
  const std::size_t n = static_cast<std::size_t>(result.ptr - buffer);
  const std::size_t kept = n < size ? n : size - 1;
  std::memcpy(out, buffer, kept);
  out[kept] = '\0';
  return out;
}

const char* scan_number(const char* first, const char* last, double& out) noexcept {
  if (first >= last) return first;
  // from_chars takes no '+'; a sign before another sign is no number.
  const char* start = first + (*first == '+' && last - first > 1 && first[1] != '-' ? 1 : 0);
  double value = 0.0;
  const auto [next, ec] = std::from_chars(start, last, value, std::chars_format::general);
  if (next == start) return first;
  if (ec == std::errc::result_out_of_range) {
    // Keep what strtod would give: overflow to infinity, underflow to zero.
    const bool negative = *start == '-';
    const std::string_view body(start + (negative ? 1 : 0), next - start - (negative ? 1 : 0));
    value = too_large(body) ? HUGE_VAL : 0.0;
    if (negative) value = -value;
  } else if (ec != std::errc()) {
    return first;
  }
  out = value;
  return next;
}

bool parse_decimal(std::string_view text, double& out) noexcept {
  if (text.empty()) return false;
  const std::size_t start = text[0] == '+' || text[0] == '-' ? 1 : 0;
  // A decimal text starts with a digit or '.': no "inf"/"nan" words, no second sign.
  if (start == text.size() || !(is_digit(text[start]) || text[start] == '.')) return false;
  double value = 0.0;
  const char* last = text.data() + text.size();
  if (scan_number(text.data(), last, value) != last) return false;
  out = value;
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
