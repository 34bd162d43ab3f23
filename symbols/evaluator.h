// Expression evaluator: computes a text such as "2*w + max(a, b)" to one double in a single
// pass, resolving numbers, predefined constants, the symbols of a table (whose texts are
// evaluated on the spot, recursively) and built-in functions.
//
// Grammar (every intermediate result is a double):
//   sum     = product { ("+" | "-") product }
//   product = power { ("*" | "/") power }          division by 0.0 fails (kind 3)
//   power   = primary { "^" primary }              left to right: 2^3^2 is 64
//   primary = number | "-" product | "(" sum ")" | f1 primary | f2 "(" sum "," sum ")"
//           | fn "(" [arg {[","] arg}] [","] ")"   at most 10 args; an arg is a sum or "string"
// The minus covers the whole product after it (-2^2 is -4). Names resolve as: number, then
// predefined constant, then symbol, then function, case-sensitively. Blanks separate tokens;
// "$name" stands for the text of symbol name as a string.
#pragma once

#include <cstdint>

#include "symbols/symtab.h"

namespace dibx {

// Error kinds of the last evaluation.
enum EvalErrorKind : int {
  kEvalOk = 0,
  kEvalSyntax = 1,   // unknown name, misplaced token, text left over, bad argument count,
                     // token over 95 characters, groupings nested deeper than 1000
  kEvalMissing = 2,  // a required "(", ")" or "," is missing
  kEvalDivZero = 3,  // division by zero
  kEvalTooDeep = 4,  // symbol references nested deeper than 200 (circular definition)
};

// Evaluates `text` (null reads as empty) against the table given by count and entries. On
// failure returns 0.0 and eval_error() is non-zero; nothing is printed. Errors raised by
// built-in functions through raise_error() pass through untouched (the evaluator is ready
// for the next evaluation). Called while an evaluation runs (from a built-in function), it
// evaluates nested in the running one, with its table. Allocates nothing.
double eval_expression(std::int32_t count, const SymbolEntry* entries, const char* text);
int eval_error() noexcept;

// Sets the error flag to `kind` and, when an evaluation is running, abandons it (the
// top-level call returns 0.0). Used by built-in functions that reject their arguments.
void eval_abandon(int kind);

enum NameClassKind : int {
  kNameUnknown = 0,
  kNameNumber = 1,    // a decimal number or a constant: value
  kNameText = 2,      // a symbol holding a text: text
  kNameFunction = 3,  // a built-in function: value is its code
};
struct NameClass {
  int kind;
  double value;
  const char* text;  // points into the table's entry
};
// Resolves a name as the tokenizer does. Trailing blanks, commas and semicolons are removed
// from `name` in place first.
NameClass classify_name(std::int32_t count, const SymbolEntry* entries, char* name);

}  // namespace dibx
