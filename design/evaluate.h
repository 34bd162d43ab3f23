// Turning a symbolic design into numbers: the evaluation pass of layout resolution.
//
// One layout runs at a time. Its process-wide state is the layout circuit, the evaluation
// table (a private symbol table of max_symbols() rows, allocated on first use and reused,
// holding evaluated copies of the circuit's symbols) and the grating taper switch.
#pragma once

#include <functional>

#include "circuit/circuit.h"
#include "design/layout.h"  // circuit_resolve_layout

namespace dibx {

// The evaluation pass. Reads disable_grating_tapers into the grating taper switch; fills the
// evaluation table with the circuit's symbols, each expression replaced by its number where
// it evaluates (the others keep their text; the circuit's own table is not changed); then
// evaluates every parameter of every component (with the symbol "$id" set to the
// component's number), the index tensors (filling their evaluated pairs), the layers of the
// layer tables (not the layer tapers), monitors, launch fields and both media of every
// material, whose working data are then rebuilt. A parameter keeps its text and gets the
// number. A parameter that does not evaluate raises "invalid expression: %s." with its text.
void circuit_evaluate(Circuit& circuit);

// Evaluates one parameter over the evaluation table as the pass does: an empty text leaves
// it alone; otherwise `value` becomes the result, and a failure raises
// "invalid expression: %s.".
void evaluate_param(Param& param);

// Calls fn for every parameter of `component` that the evaluation pass evaluates, in the
// pass's order: per end point the offsets of placed coordinates, then the end point's own
// parameters; the parameters of the component's type; the common parameters.
using ParamVisitor = std::function<void(Param&)>;
void for_each_component_param(Component& component, const ParamVisitor& fn);

// The circuit being resolved (null before the first resolution and once it is freed).
Circuit* layout_circuit() noexcept;
// Makes `circuit` the layout circuit without evaluating anything.
void set_layout_circuit(Circuit* circuit) noexcept;

// The rounded value of disable_grating_tapers at the last evaluation pass (0 when missing).
int grating_taper_switch() noexcept;
// Sets the switch; nested resolutions restore the outer design's value with it.
void set_grating_taper_switch(int value) noexcept;

// Forgets the layout state and frees the evaluation table; for tests.
void reset_layout_state() noexcept;

}  // namespace dibx
