// Creating and releasing whole designs and the objects they own.
#pragma once

#include <memory>

#include "design/circuit.h"

namespace dibx {

// A new empty design: symbol table, an empty component table, and the pathway, monitor,
// launch field, layer table, layer taper, index tensor and user function tables sized by the
// capacity limits with every record at its defaults. No materials, text blocks or electrode
// layers. Null when memory runs out (reported as "out of memory.").
Circuit* circuit_create();
// Releases a design and everything it owns; null is ignored.
void circuit_free(Circuit* circuit) noexcept;

struct CircuitDeleter {
  void operator()(Circuit* c) const noexcept { circuit_free(c); }
};
using CircuitPtr = std::unique_ptr<Circuit, CircuitDeleter>;

// A component's own symbol table with max_symbols() rows; null when memory runs out
// (reported as "out of memory.").
LocalSymbolTable* local_symbols_create();
void local_symbols_free(LocalSymbolTable* table) noexcept;

// `count` zeroed polygon points (null for count < 1 or when memory runs out).
PointXZ* alloc_points(int count) noexcept;
void free_points(PointXZ* points) noexcept;

// Releases what a component owns (polygon points, local symbols, a loaded reference design)
// and leaves the pointers null. The outline information object is left to its owner.
void component_release(Component& component) noexcept;

}  // namespace dibx
