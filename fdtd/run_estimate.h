// Everything a run of a design is estimated to be: its parameters, its grid, the cells of an
// FDTD grid over the same domain, the memory that grid needs, display steps and run time.
#pragma once

#include <string>
#include <vector>

#include "circuit/circuit.h"
#include "fdtd/sim_params.h"

namespace dibx {

// The FDTD cells of the memory estimate resolve a wavelength in the densest material of the
// design with this many cells where the design does not size them.
inline constexpr double kFdtdCellsPerWavelength = 20;

// The FDTD cell size along an axis: the current design's symbol `name` when it defines one,
// else the free-space wavelength over the largest index (at least 1) over
// kFdtdCellsPerWavelength (1 when the wavelength is not a positive number).
double fdtd_cell(const char* name, const SimParams& p);

// Cells along an axis of a grid: whole steps of the range lo..hi, at least 1 (and at most the
// largest int).
int grid_cells(double step, double lo, double hi);

struct NamedValue {
  std::string name;
  double value;
};

// The run estimate of `design`, which must be current, in this order: every simulation
// parameter (sim_param_fields), the grid (dx, xmin, xmax, dy, ymin, ymax, dz, zmin, zmax),
// kval_background, kval_middle, kval_mode, fdtd_dx, fdtd_dy, fdtd_dz, memory_mb of the FDTD grid
// over the run's domain, and display_dx, display_dy, display_dz, display_dz2, time. False after
// a reported error (`error` empty), or with `error` set when the grid gives no display estimate.
bool run_estimate(Circuit& design, std::vector<NamedValue>& out, std::string& error);

}  // namespace dibx
