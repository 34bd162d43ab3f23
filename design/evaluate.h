// Turning a symbolic design into numbers: the evaluation pass of layout resolution.
//
// One layout runs at a time. Its process-wide state is the layout circuit, the evaluation
// table (a private symbol table of max_symbols() rows, allocated on first use and reused,
// holding evaluated copies of the circuit's symbols) and the grating taper switch.
#pragma once

#include "circuit/circuit.h"

namespace dibx {

// Resolves the layout of `circuit` under an armed trap: makes it the layout circuit and runs
// the evaluation pass. Returns 1 on success, 0 after a reported error. Placing coordinates,
// completing arcs, implicit tapers, user function data, polygon outlines and circuit
// references are not resolved here yet; their expressions are evaluated all the same.
int circuit_resolve_layout(Circuit* circuit);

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

// The circuit being resolved (null before the first resolution).
Circuit* layout_circuit() noexcept;

// The rounded value of disable_grating_tapers at the last evaluation pass (0 when missing).
int grating_taper_switch() noexcept;

// Forgets the layout state and frees the evaluation table; for tests.
void reset_layout_state() noexcept;

}  // namespace dibx
