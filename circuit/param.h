// Writing parameter fields of design records.
#pragma once

#include "circuit/circuit.h"
#include "runtime/text.h"

namespace dibx {

// A plain number: the value with an empty text.
inline void set_param(Param& param, double value) noexcept {
  param.value = value;
  param.text[0] = '\0';
}

// An expression text with the value it stands for until it is evaluated (for instance
// "default" with kNotGiven). Texts beyond 79 characters are cut.
inline void set_param_text(Param& param, const char* text, double value) noexcept {
  param.value = value;
  copy_field(param.text, text);
}

}  // namespace dibx
