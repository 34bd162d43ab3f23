#include "design/layout.h"

#include "design/evaluate.h"
#include "runtime/error.h"

namespace dibx {

int circuit_resolve_layout(Circuit* circuit) {
  if (!circuit) return 0;
  return run_trapped(
      [circuit] {
        set_layout_circuit(circuit);
        circuit_evaluate(*circuit);
        set_layout_circuit(circuit);
        return 1;
      },
      0);
}

void resolve_coordinates(Circuit&) {}
void complete_arc(Component&, int) {}
void derive_implicit_tapers(Component&) {}
void build_user_function_data(Circuit&) {}
void reset_layout_resolution() noexcept {}

}  // namespace dibx
