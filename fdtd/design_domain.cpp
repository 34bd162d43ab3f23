#include "fdtd/design_domain.h"

#include <algorithm>

#include "fdtd/layout_summary.h"
#include "fdtd/sim_params.h"
#include "geometry/context.h"
#include "geometry/extent.h"
#include "runtime/error.h"
#include "symbols/design_handle.h"

namespace dibx {
namespace {

// True when a run of the current design reads its parameters without a report (see
// set_design_domain).
bool run_symbols_complete() {
  const auto defined = [](const char* name) {
    return symtab_lookup(design_symbols(current_design()), name).ok;
  };
  return defined("background_index") &&
         (defined("free_space_wavelength") || defined("free_space_wavenumber")) &&
         sym_get_int("structure", 0) <= 1 && sym_get_int("eim", 0) == 0 &&
         sym_get_int("anisotropic", 0) == 0;
}

}  // namespace

void set_design_domain(Circuit& design) {
  set_current_design(&design);
  struct Clear {
    ~Clear() { set_current_design(nullptr); }
  } clear;
  // A first look: what fails here is reported by the work that draws or runs the design.
  const SilentErrors silent;
  if (run_symbols_complete()) {
    SimGrid grid{};
    if (read_sim_params(&design, grid, nullptr)) {
      set_domain_window(grid.xmin, grid.xmax, grid.zmin, grid.zmax);
      return;
    }
  }
  run_trapped(
      [&design] {
        Box box{};
        circuit_extent(design, box);
        const LayoutSummary layout = summarise_layout(design, 1.0, 0);
        const double margin =
            sym_get_double("boundary_gap", layout.width > 0 ? 4 * layout.width : 1.0);
        set_domain_window(box.xmin - margin, box.xmax + margin, box.zmin,
                          std::max(box.zmax, box.zmin + 1.0));
        return true;
      },
      false);
}

}  // namespace dibx
