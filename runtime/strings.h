// String utilities shared across the library.
#pragma once

namespace dibx {

// Removes trailing blanks, commas and semicolons from `text` in place, then answers 1 when
// what is left is a whole decimal number (see parse_decimal), 0 otherwise. The empty text
// and the word "inf" are not numbers.
int is_number(char* text) noexcept;

}  // namespace dibx
