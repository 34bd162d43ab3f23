// Building in-memory designs from NAME=VALUE arguments.
#pragma once

#include <string>

#include "circuit/circuit.h"

namespace dibx::cli {

// False with `error` set when the argument is not a NAME=VALUE assignment whose name and value
// a design can hold (symbol_name_problem and symbol_text_problem; a whole decimal number
// is stored as a number and is not checked as a text).
[[nodiscard]] bool check_assignment(const std::string& assignment, std::string& error);

// Stores NAME=VALUE in the design's symbols: a whole decimal number as a number, any other
// value as a text. Returns false with `error` set when check_assignment refuses it or it
// cannot be stored.
[[nodiscard]] bool assign_symbol(Circuit& design, const std::string& assignment,
                                 std::string& error);

// True when the argument has the NAME=VALUE form.
bool is_assignment(const std::string& arg);

}  // namespace dibx::cli
