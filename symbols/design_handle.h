// The current design and the accessors that read and write its symbols.
//
// A design record (circuit/circuit.h) begins with its symbol count (int32) and its entry
// array pointer; this module reads only those two fields, so the handle works with any
// record that starts that way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "symbols/symbol_record.h"
#include "symbols/symtab.h"

namespace dibx {

struct Circuit;

// The table view of a design's symbols. A null design gives an empty table without entries.
SymbolTable design_symbols(Circuit* design) noexcept;

void set_current_design(Circuit* design) noexcept;
Circuit* current_design() noexcept;

double sym_get_double(const char* name, double fallback);
int sym_get_int(const char* name, int fallback);
double sym_get_double_prompt(const char* prompt, const char* name, double fallback);
int sym_get_int_prompt(const char* prompt, const char* name, int fallback);
// Writes into out[80] and returns it (see symtab_text_or_default).
char* sym_get_text(const char* name, const char* fallback_text, char* out);
bool sym_set_double(const char* name, double value);
bool sym_set_int(const char* name, int value);
bool sym_set_text(const char* name, const char* text);
int sym_delete(const char* name);
bool sym_exists(const char* name);
// Evaluates `text` against the current design's symbols; the evaluator's error kind tells
// whether it succeeded (eval_error()).
double eval_text(const char* text);

// When text is "$name" and name is a symbol of `table` (of the current design when table is
// null or has no count; no current design, no expansion), returns that symbol's text (empty for a
// number) in a buffer that the next call overwrites; otherwise returns text itself.
const char* expand_symbol_ref(const char* text, const SymbolTable* table);

}  // namespace dibx
