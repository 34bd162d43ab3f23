// Expression evaluator: one pass over a text, resolving numbers, predefined constants,
// symbols (recursively) and built-in functions.
#pragma once

#include <cstdint>

#include "symbols/symtab.h"

namespace dibx {

// Error kinds of the last evaluation.
enum EvalErrorKind : int {
  kEvalOk = 0,
  kEvalSyntax = 1,   // unknown name, misplaced token, text left over, bad argument count
  kEvalMissing = 2,  // a required "(", ")" or "," is missing
  kEvalDivZero = 3,  // division by zero
  kEvalTooDeep = 4,  // symbol references nested deeper than 200 (circular definition)
};

// Evaluates `text` against the table given by count and entries. On failure returns 0.0 and
// eval_error() is non-zero.
double eval_expression(std::int32_t count, const SymbolEntry* entries, const char* text);
int eval_error() noexcept;

}  // namespace dibx
