// Creating and releasing whole designs.
#pragma once

#include <memory>

#include "design/circuit.h"

namespace dibx {

// A new empty design with an allocated symbol table, or null when memory runs out
// (reported as "out of memory.").
Circuit* circuit_create();
// Releases a design and everything it owns; null is ignored.
void circuit_free(Circuit* circuit) noexcept;

struct CircuitDeleter {
  void operator()(Circuit* c) const noexcept { circuit_free(c); }
};
using CircuitPtr = std::unique_ptr<Circuit, CircuitDeleter>;

}  // namespace dibx
