// Bounded text helpers shared by every module that fills fixed-size fields.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dibx {

// Character classes that do not depend on the process locale.
// A space or a tab: what separates the words of a line.
constexpr bool is_blank(char c) noexcept { return c == ' ' || c == '\t'; }
// The white space of the C locale: blanks, line breaks, vertical tab and form feed.
constexpr bool is_c_space(char c) noexcept {
  return is_blank(c) || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
// An ASCII letter or digit.
constexpr bool is_ascii_alnum(char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// `text` without its leading blanks.
constexpr std::string_view skip_blanks(std::string_view text) noexcept {
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  return text.substr(i);
}

// Copies `src` into `dst` of `size` bytes and always terminates it (when size > 0).
// Text longer than size - 1 bytes is cut there. Returns true when the whole text fit.
// A size of 0 writes nothing and returns false (unless `src` is empty).
bool copy_bounded(char* dst, std::size_t size, std::string_view src) noexcept;

// A null-terminated text as a view; null gives the empty view.
constexpr std::string_view text_or_empty(const char* text) noexcept {
  return text ? std::string_view(text) : std::string_view();
}

// The same for a null-terminated source; a null `src` copies the empty text.
inline bool copy_bounded(char* dst, std::size_t size, const char* src) noexcept {
  return copy_bounded(dst, size, text_or_empty(src));
}

// Fills a fixed `char[N]` field of a record: the one way fields are written.
template <std::size_t N>
bool copy_field(char (&dst)[N], std::string_view src) noexcept {
  return copy_bounded(dst, N, src);
}
template <std::size_t N>
bool copy_field(char (&dst)[N], const char* src) noexcept {
  return copy_bounded(dst, N, src);
}

// The pieces of `text` between runs of delimiter characters, in order; never an empty piece
// (so an empty text, or one of delimiters only, gives none). The views point into `text`.
std::vector<std::string_view> split_views(std::string_view text, std::string_view delimiters);

// `text` for echoing in a message: control characters (bytes below 0x20 and 0x7f) are shown
// as "\t", "\r", "\n" or "\xHH", so input cannot move the cursor, clear the terminal or
// fake further lines; every other byte stays. With `keep_newlines` a line feed stays as it is
// (for whole messages whose own layout has line breaks).
std::string escape_controls(std::string_view text, bool keep_newlines = false);

// `text` for an XML or HTML text or attribute value: "<", ">", "&", '"' and "'" as entities,
// control characters other than tab and line feed as "\xHH" (they are not allowed in XML),
// and each byte that begins no well-formed UTF-8 character of XML as U+FFFD, so that what is
// written is well-formed whatever bytes a name holds.
std::string xml_escape(std::string_view text);

// The length of the well-formed UTF-8 character at `at` of `text` (1 for ASCII); 0 when the
// bytes there are none (a stray continuation, an overlong form, a surrogate, beyond U+10FFFF,
// U+FFFE or U+FFFF, or cut short).
std::size_t utf8_length(std::string_view text, std::size_t at);

// Length of a possibly unterminated fixed field (stops at N).
template <std::size_t N>
std::string_view field_view(const char (&field)[N]) noexcept {
  std::size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return {field, n};
}

}  // namespace dibx
