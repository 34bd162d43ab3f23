#include "design/references.h"

namespace dibx {

int circuit_load_references(Circuit&) { return 0; }
Circuit* circuit_flatten(const Circuit&) { return nullptr; }
void circuit_delete_component(Circuit&, int) {}
void circuit_delete_components(Circuit&, const std::vector<bool>&) {}

}  // namespace dibx
