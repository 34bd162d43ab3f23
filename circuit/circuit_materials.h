// Looking up a design's materials by number and name.
#pragma once

#include "circuit/circuit.h"

namespace dibx {

// The 1-based number of the first material named exactly `name`, or 0 when the design has
// no material list, the name is null or no material matches.
int circuit_find_material(const Circuit& circuit, const char* name) noexcept;

// The name of material `number`; the empty text when number is 0, beyond the list, or the
// design has no list.
const char* circuit_material_name(const Circuit& circuit, int number) noexcept;

}  // namespace dibx
