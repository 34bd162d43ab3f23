// Building in-memory designs from NAME=VALUE arguments.
#pragma once

#include <string>

#include "circuit/circuit.h"

namespace dibx::cli {

// Stores NAME=VALUE in the design's symbols: a whole decimal number as a number, any other
// value as a text. Returns false with `error` set when the argument is not an assignment or
// does not fit a symbol (names up to 31 characters, texts up to 79).
bool assign_symbol(Circuit& design, const std::string& assignment, std::string& error);

// True when the argument has the NAME=VALUE form.
bool is_assignment(const std::string& arg);

}  // namespace dibx::cli
