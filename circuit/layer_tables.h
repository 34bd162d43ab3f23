// Adding and removing layer tables and layer tapers (numbered from 0).
#pragma once

#include "circuit/circuit.h"

namespace dibx {

// Appends a table with no layers and a zeroed array of max_layers + 1 layer slots. Returns
// the new count (the new table is number count - 1), or 0 when max_layer_tables tables exist
// already or memory runs out.
int circuit_add_layer_table(Circuit& circuit);
int circuit_add_layer_taper(Circuit& circuit);

// Frees table `number` and moves the later tables down by one. A number outside 0..count-1
// reports "Internal Error: invalid layer table." (respectively "... layer taper.") and leaves
// the circuit unchanged.
void circuit_remove_layer_table(Circuit& circuit, int number);
void circuit_remove_layer_taper(Circuit& circuit, int number);

}  // namespace dibx
