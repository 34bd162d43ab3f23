// Predefined constants: pi, markers such as "default" and "inf", and the named enumerations.
#pragma once

namespace dibx {

// 1 when `name` is a predefined constant (its value stored through out_value when not null),
// 0 otherwise (0.0 stored).
int predef_lookup(const char* name, double* out_value);
int is_predefined(const char* name);

}  // namespace dibx
