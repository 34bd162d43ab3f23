/*
 * Collects a design's run settings into one RunSetup: domain, FDTD flag, boundary conditions and
 * launches. The domain comes first because its zmin is where the launches start. The launches come
 * last, with errors silenced and trapped, so a failure there still leaves the earlier settings
 * filled.
 */
#include "export/run_setup.h"

#include <cmath>

#include "circuit/component.h"
#include "fdtd/boundaries.h"
#include "fdtd/launch.h"
#include "fdtd/sim_params.h"
#include "geometry/context.h"
#include "runtime/error.h"
#include "symbols/design_handle.h"
#include "symbols/symtab.h"

namespace dibx {

RunSetup collect_run_setup(const Circuit& design) {
  RunSetup setup;
  // The readers below take the design as writable but only read its symbols (the one writer,
  // the effective-index reduction, is kept out).
  Circuit* readable = const_cast<Circuit*>(&design);
  double d[4];
  // No design is passed here, so the window depends on state set before the call.
  get_domain_window(d[0], d[1], d[2], d[3]);
  setup.has_domain = true;
  // One side of 1e9 or more in magnitude, or a NaN, means there is no domain.
  for (double v : d) setup.has_domain = setup.has_domain && std::fabs(v) < 1e9;
  if (setup.has_domain) setup.domain = {d[0], d[1], d[2], d[3]};

  const SymbolTable symbols = design_symbols(readable);
  setup.fdtd = symtab_get_int_or(symbols, "fdtd", 0) != 0;
  for (int n = 1; n <= design.component_count && !setup.fdtd; ++n) {
    const Component* c = circuit_component(&design, n);
    setup.fdtd = c && (c->type == kTimeMonitor || c->type == kSimulationRegion);
  }
  std::int32_t side[6];
  fdtd_boundary_conditions(readable, side[0], side[1], side[2], side[3], side[4], side[5]);
  setup.boundary[0] = side[0];
  setup.boundary[1] = side[1];
  // side[2] and side[3] are passed over, so the indices no longer match from here on.
  setup.boundary[2] = side[4];
  setup.boundary[3] = side[5];

  const auto defined = [&](const char* name) { return symtab_lookup(symbols, name).ok; };
  // Launches need a background index and a wavelength or wavenumber. A non-zero "eim" also stops
  // here, which keeps the writing reduction from running.
  if (!defined("background_index") ||
      !(defined("free_space_wavelength") || defined("free_space_wavenumber")) ||
      symtab_get_int_or(symbols, "eim", 0) != 0) {
    return setup;
  }
  const SilentErrors silent;
  LaunchState& state = launch_state();
  // The launch state is shared, so file_check is saved here and put back after run_trapped,
  // whether or not the reading succeeded.
  const int file_check = state.file_check;
  state.file_check = 0;
  run_trapped(
      [&] {
        SimGrid grid{};
        if (!read_sim_params(readable, grid, nullptr)) return false;
        const double start = setup.has_domain ? setup.domain.zmin : grid.zmin;
        for (int k = 1; k <= launch_count(); ++k) {
          launch_select(k, start);
          // A width that is zero, negative or NaN fails the comparison and becomes 1.0; an
          // infinite one is dropped below.
          const double width = state.launch_width > 0 ? state.launch_width : 1.0;
          const LaunchMark m{k, state.launch_position, state.launch_z, width, state.launch_angle};
          if (std::isfinite(m.x) && std::isfinite(m.z) && std::isfinite(m.width) &&
              std::isfinite(m.angle)) {
            setup.launches.push_back(m);
          }
        }
        return true;
      },
      false);
  state.file_check = file_check;
  return setup;
}

}  // namespace dibx
