// Where in its design file a component's parameter came from, for the line that follows an
// error message about it.
#pragma once

#include <string>

#include "circuit/circuit.h"

namespace dibx {

// Remembers that `circuit` was read from the design file `name` (null or empty: from no
// file); forgotten when the circuit is cleared or freed.
void remember_design_file(const Circuit* circuit, const char* name);

// The key of component `c` whose field `param` is ("begin.x", "end.width", "arc_radius"; the
// offset of a placed coordinate is its coordinate's key); empty when `param` is none of them.
std::string param_key(const Component& c, const Param* param);

// "  in component N (TYPE), KEY, FILE line L": component `number` of `circuit`, its key `key`
// (left out when empty) and the line of the design file it was read from that sets the key
// (the component's own line when no line names the key; the file is left out when it is not
// known or no longer holds the component).
std::string component_place(const Circuit& circuit, int number, const std::string& key);

}  // namespace dibx
