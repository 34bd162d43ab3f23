// Placeholder until layout resolution lands: every design resolves.
#include "design/evaluate.h"

namespace dibx {

int circuit_resolve_layout(Circuit*) { return 1; }

}  // namespace dibx
