// Symbol assignments given outside design files: on the command line after the file name,
// and in symbol files named there with a leading "@".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "circuit/circuit.h"

namespace dibx {

// Applies blank-separated NAME=VALUE words and @FILE symbol files to the design's symbols, in
// order. Stops at the first error (reported through raise_error) and then returns false.
[[nodiscard]] bool apply_command_line(Circuit* circuit, std::string_view text);

// The names that the NAME=VALUE words of `text` assign (quotes taken off), in order; @FILE
// words and words without "=" are skipped.
std::vector<std::string> assigned_names(std::string_view text);

// Messages for an assignment that changes nothing; each takes the name (and the file).
inline constexpr char kAssignmentUnused[] =
    "Warning: the assignment to %s changes nothing: the design neither defines nor uses it.";
inline constexpr char kAssignmentInReference[] =
    "Warning: the assignment to %s changes nothing: it is a symbol of the referenced design %s; "
    "give it in that reference's local_symbols.";

// Reads NAME = VALUE lines from a symbol file into the design's symbols. Returns 1 on success,
// 0 after a reported error.
int read_symbol_file(Circuit* circuit, const char* name);

}  // namespace dibx
