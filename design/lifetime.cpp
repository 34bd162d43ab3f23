#include "design/lifetime.h"

#include <new>

#include "runtime/error.h"

namespace dibx {

Circuit* circuit_create() {
  auto* circuit = new (std::nothrow) Circuit{};
  SymbolEntry* symbols = circuit ? symtab_alloc_entries() : nullptr;
  if (!symbols) {
    delete circuit;
    raise_error("out of memory.");
    return nullptr;
  }
  circuit->symbols = symbols;
  return circuit;
}

void circuit_free(Circuit* circuit) noexcept {
  if (!circuit) return;
  symtab_free_entries(circuit->symbols);
  delete circuit;
}

}  // namespace dibx
