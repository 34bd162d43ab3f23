// Symbols given to the public API, into and out of designs (internal to the API library).
#pragma once

#include <map>
#include <string>

#include "api/errors.h"
#include "circuit/circuit.h"

namespace dataindexbx::detail {

// `symbols` as the words NAME=VALUE a command line gives after a design file (numbers in their
// shortest exact form), blank-separated. Throws CallFailed for a value with a blank, and
// reports a name or text a design cannot hold (symbol_assignment_valid).
std::string assignment_words(const Assignments& symbols);

// Stores `symbols` in the design's symbol table, in order; reports what cannot be stored.
void assign_symbols(dibx::Circuit& design, const Assignments& symbols);

// `expression` evaluated over the current design's symbols; reports "invalid expression: %s."
// when it does not evaluate.
double evaluate_text(const std::string& expression);

// Every symbol of the design whose value is a number (texts evaluated where they evaluate).
std::map<std::string, double> symbol_values(dibx::Circuit& design);

}  // namespace dataindexbx::detail
