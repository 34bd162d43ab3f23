// Creating, clearing, copying and releasing whole designs and the objects they own.
//
// A circuit owns everything it points to, and a copy owns copies: two circuits never share
// memory that either of them frees (loaded reference designs are counted, see circuit_share).
// Loaded user data objects (monitor mode data, user taper and profile data) are never copied; a
// copy leaves them null to be loaded again.
#pragma once

#include <memory>

#include "circuit/circuit.h"

namespace dibx {

// A new empty design: symbol table, an empty component table (no slots, capacity -1), and
// the pathway, monitor, launch field, layer table, layer taper, index tensor and user
// function tables sized by the capacity limits with every record at its defaults. No
// materials, text blocks, electrode layers or scan descriptions. The first call reads the
// design settings (circuit/limits.h). Null, without a message, when memory runs out.
Circuit* circuit_create();

// Releases what the components own and empties the circuit: no components, pathways,
// monitors (their loaded data released), launch fields, symbols, layer tables, layer tapers
// or index tensors. The component blocks and tables stay allocated; the electrode layer
// table, materials, text blocks, user functions and scan descriptions stay as they are.
void circuit_clear(Circuit& circuit) noexcept;

// Replaces the contents of dst with a copy of src and returns dst: components (deep copies),
// pathways, monitors, launch fields, symbols, layer tables and tapers, index tensors, user
// tapers and profiles; then, unless SafeCircuit is set, the electrode layer table, the
// materials and the text blocks. Loaded data objects of dst are released and left null. Scan
// descriptions are not copied: dst keeps its own. When the component table cannot grow,
// "Maximum component count exceeded." is raised and dst keeps the components copied so far
// and none of the other records; other allocation failures raise "out of memory.".
// Copying a circuit onto itself does nothing.
Circuit& circuit_copy(Circuit& dst, const Circuit& src);

// Process-wide state of the layers above (the geometry context, the layout state) may point
// into a circuit. A release hook is called with every circuit that circuit_clear or
// circuit_free is about to empty, so that such state forgets it. Adding a hook twice adds it
// once; at most 8 hooks are kept (further ones are ignored and the call returns false).
using CircuitReleaseHook = void (*)(const Circuit* circuit) noexcept;
bool add_circuit_release_hook(CircuitReleaseHook hook) noexcept;

// Releases a design and everything it owns (with SafeCircuit set, the material list and the
// text blocks are left alone); null is ignored. A design shared by several holders (below)
// is only released by the call of its last holder.
void circuit_free(Circuit* circuit) noexcept;

// Loaded reference designs may be held by several reference components at once (one read
// of a file serves every reference that gives it the same local symbols). circuit_share
// counts one more holder of `circuit` and returns it; each holder frees it once.
Circuit* circuit_share(Circuit* circuit);
// How many holders `circuit` has: 1 unless it was shared.
int circuit_holders(const Circuit* circuit) noexcept;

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

// Copies every field of src into dst after releasing what dst owned. dst then owns its own
// polygon points (for a polygon, or a segment whose outline exists) with the outline cache
// cleared, its own local symbol table (simulation regions, circuit references) and no loaded
// reference design. When memory runs out, "out of memory." is raised and the part that could
// not be copied is left empty (points count 0, symbol table null).
void component_copy(Component& dst, const Component& src);

// Releases what a component owns (polygon points, the outline data derived from them and the
// placed points, local symbols, a loaded reference design) and leaves the pointers null and the
// point count 0.
void component_release(Component& component) noexcept;

}  // namespace dibx
