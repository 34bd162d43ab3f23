// String utilities shared across the library.
#pragma once

#include <string_view>

namespace dibx {

// Removes trailing blanks, commas and semicolons from `text` in place, then answers 1 when
// what is left is a whole decimal number (see parse_decimal), 0 otherwise. The empty text
// and the word "inf" are not numbers.
int is_number(char* text) noexcept;

// Stores a fresh copy of `text` in `*target` and frees the string held there before (made by
// an earlier set_string, or null); `text` may lie inside that old string. Null `text` leaves
// null. Strings set this way are released
// with set_string(target, nullptr). Returns false when memory runs out (`*target` is then
// null).
bool set_string(char** target, const char* text);

// Upper-cases the ASCII letters of `text` in place (independent of the locale). Returns the
// position of the terminator.
char* string_upper(char* text) noexcept;

// True when `a` and `b` are equal with ASCII letters compared without case.
bool equals_nocase(std::string_view a, std::string_view b) noexcept;

}  // namespace dibx
