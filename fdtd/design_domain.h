// The domain window of a design read on its own, as a run of it would see it.
#pragma once

#include "circuit/circuit.h"

namespace dibx {

// Sets the domain window (which sizes time monitors and regions without sizes of their own)
// to the design's own domain: the x and z ranges of the default grid of a run of it
// (read_sim_params, whose symbols grid_size, step_size and boundary_gap shape it) when the
// design defines what such a run needs without a report (background_index, and
// free_space_wavelength or free_space_wavenumber, for a plain isotropic structure without the
// effective-index reduction); otherwise the extent of its components widened on each side in
// x as the run's default widens it for an unguided field: by boundary_gap, default four times
// the widest guide (1 without guides). Reports nothing (what fails here, the work on the
// design reports); no design is current afterwards.
void set_design_domain(Circuit& design);

}  // namespace dibx
