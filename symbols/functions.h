// Built-in functions of expressions: mathematics (trigonometry in degrees), steps and
// windows, comparisons and logic, random sequences and lines, the effective index of a slab
// waveguide, and lookups into user data files.
//
// Codes 1..26 take one argument, 27..29 two, 30..47 a list of up to ten (some may be
// strings). The function-name table is built on the first lookup and never changes.
#pragma once

#include "symbols/name_index.h"

namespace dibx {

inline constexpr int kFuncLastOneArg = 26;
inline constexpr int kFuncLastTwoArgs = 29;
inline constexpr int kFuncMaxArgs = 10;

// 1 and the code when name is a built-in function, 0 otherwise (0.0 stored when out_code is
// not null). Reports "insufficient memory for function table" when the table cannot be made.
int func_lookup(const char* name, double* out_code);
// The same for a name that is not terminated: the code, or 0.
int func_find(const NameKey& name);

// Applies a one-argument function (codes 1..26); other codes give 0.0.
double apply_func1(int code, double x);
// Applies a two-argument function (codes 27..29); other codes give 0.0.
double apply_func2(int code, double a, double b);
// Applies a list function (codes 30..47) to n arguments: args[1..n] are the values (0.0 for a
// string) and strings[1..n] the string of each argument or null (strings may be null when
// there are none). Slots beyond n are not read; functions that use them see 0.0 and null.
// slabneff with other than 7 arguments abandons the running evaluation (kind 1).
double apply_funcn(int code, int n, const double* args, const char* const* strings);

}  // namespace dibx
