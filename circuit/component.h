// Components of a design: initialisation, defaults, the component table and small queries.
#pragma once

#include "circuit/circuit.h"

namespace dibx {

// Components are allocated in blocks of this many records (slots 0, 32, 64, ... start one).
inline constexpr int kComponentBlock = 32;

// Clears the whole component. For a type other than 0 it then applies the defaults shared by
// every type: the type, the end point count (2 for segments and simulation regions, else 1),
// profile and structure -1, colour -1, delta tensor -1, background index and alpha "default",
// end point texts "delta", "alpha", "width", "height" and dispersion "default"; and it creates
// the local symbol table of simulation regions and circuit references (reported as
// "out of memory." and left null when memory runs out). Type 0 only clears, for a component
// that is about to be overwritten by a copy. The component must own nothing when called.
void component_init(Component& component, int type);

// The defaults particular to the component's type, applied when a design opens its block:
// polygon scales 1, lens radii "inf" and "-inf", mark kind MARK_CROSS and thickness
// "default", time-monitor settings (TIMEMON_FIELD, formats OUTPUT_DEFAULT, FFT analysis,
// extents, steps and frequencies "default"), profile 0 and the colours of marks, time
// monitors, regions and references; a simulation region's end x and z are placed relative to
// its own begin. `number` is the component's own number.
void component_type_defaults(Component& component, int number);

// The block command of a component type ("segment" ... "circuit_reference", "vacant" for 8);
// null for any other value.
const char* component_type_name(int type) noexcept;

// Releases a component table: every block of components and the slot array. The components
// must own nothing any more (component_release).
void free_component_table(ComponentTable* table) noexcept;

// 2 for a segment drawn as a polygon whose outline points exist, 5 for a vacant component,
// the type otherwise.
int component_effective_type(const Component& component) noexcept;

// True for the kinds that say where and how a run looks (time monitors, simulation regions):
// they are not structure, so extents, drawings and the search for a launch pass them over.
// component_effective_type of a vacant component is one of them.
bool is_run_marker(int type) noexcept;

// The polygon fields of a polygon, or of a segment (its outline); null for other types.
PolygonPart* component_polygon(Component& component) noexcept;

// Appends a component initialised by component_init(type) and returns its number, or 0
// when memory for a new block of 32 components cannot be obtained (the count is unchanged).
int circuit_add_component(Circuit& circuit, int type);

// Component `number`, or null when the circuit is null, has no component table or number is
// outside 1..component_count.
Component* circuit_component(Circuit* circuit, int number) noexcept;
const Component* circuit_component(const Circuit* circuit, int number) noexcept;

// The tags text of component `number`, or null when number is outside 1..component_count.
const char* circuit_component_tags(const Circuit* circuit, int number) noexcept;

// 1 when any component is a circuit reference, else 0.
int circuit_has_references(const Circuit& circuit) noexcept;

}  // namespace dibx
