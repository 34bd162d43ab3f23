// Symbol assignments given outside design files: on the command line after the file name,
// and in symbol files named there with a leading "@".
#pragma once

#include <string_view>

#include "circuit/circuit.h"

namespace dibx {

// Applies blank-separated NAME=VALUE words and @FILE symbol files to the design's symbols, in
// order. Stops at the first error (reported through raise_error) and then returns false.
[[nodiscard]] bool apply_command_line(Circuit* circuit, std::string_view text);

// Reads NAME = VALUE lines from a symbol file into the design's symbols. Returns 1 on success,
// 0 after a reported error.
int read_symbol_file(Circuit* circuit, const char* name);

}  // namespace dibx
