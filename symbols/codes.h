// The enumerated codes of designs (tapers, arcs, profiles, launch types, boundary conditions...):
// each family is listed once in symbols/code_values.h, which defines their constants; here the
// names the families are read and printed by.
//
// Every list is the single source of a family's names and values: the C++ enumerators of this
// header, the predefined constants (symbols/predefined.h) and the names the design writer prints
// (enum_name) are all expanded from it. A list calls
//   N(NAME, value)  a code and the name it is printed by;
//   A(NAME, value)  another name of a value already named: a constant, never printed;
//   H(NAME, value)  a name the writer prints and the reader accepts that is not a constant;
//   U(PREFIX, first, open)  the user codes PREFIX1 = first, PREFIX2 = first + 1, ...: constants
//                   up to PREFIX16; `open` families print user names beyond 16 too.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "symbols/code_values.h"

namespace dibx {

enum class CodeRole : std::uint8_t {
  kPrinted,   // N: constant, printed by the writer
  kAlias,     // A: constant, never printed
  kUnlisted,  // H: printed and read back, not a constant
};

struct CodeName {
  const char* name;
  std::int32_t value;
  CodeRole role;
};

// One family: its names, and the run of user names "<user_prefix>1", "<user_prefix>2"... for
// codes user_first and up (without limit when user_open, else kPredefinedUserRun of them).
struct EnumFamily {
  const CodeName* codes;
  int count;
  const char* user_prefix;  // null when the family has no user names
  int user_first;
  bool user_open;
};

#define DIBX_CODE_DECLARE(descriptor, list) extern const EnumFamily descriptor;
DIBX_CODE_FAMILIES(DIBX_CODE_DECLARE)
#undef DIBX_CODE_DECLARE

// Every family, in the order above.
std::span<const EnumFamily* const> enum_families() noexcept;

// The name `code` is printed by in `family`, user names formatted into `buffer`; null when the
// family has none for it.
const char* code_name(const EnumFamily& family, int code, char (&buffer)[32]) noexcept;

// code_name, or `code` in decimal (which reads back as the same code) when there is no name.
const char* enum_name(const EnumFamily& family, int code, char (&buffer)[32]) noexcept;

// Looks `name` up in every family: printed names, aliases, unlisted names and user names up to
// kPredefinedUserRun. False (code untouched) when no family has it.
bool enum_lookup(std::string_view name, int& code) noexcept;

}  // namespace dibx
