// The design record shared with hosts.
//
// A host's design begins with its symbol table: the symbol count and the entry array. The
// plug-in's index builders read the design only through these fields and the component table
// that follows them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "symbols/design_handle.h"
#include "symbols/symtab.h"

namespace dibx {

struct Circuit {
  std::int32_t symbol_count;  // symbols in use
  SymbolEntry* symbols;       // max_symbols() rows, sorted by name
};

static_assert(offsetof(Circuit, symbol_count) == kDesignSymbolCountOffset);
static_assert(offsetof(Circuit, symbols) == kDesignSymbolsOffset);

// The symbol table of a design.
inline SymbolTable circuit_symbols(Circuit& circuit) noexcept {
  return {&circuit.symbol_count, circuit.symbols};
}

}  // namespace dibx
