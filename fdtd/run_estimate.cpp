/*
 * Collects the figures that describe a planned run into one list of named values. run_estimate
 * first reads the simulation parameters, which fill the shared SimParams and the grid; the FDTD
 * cell sizes, cell counts, memory and display estimates all build on that result. Values are
 * appended as they become known, so after a failure `out` still holds those gathered so far.
 */
#include "fdtd/run_estimate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "fdtd/estimates.h"
#include "runtime/error.h"
#include "symbols/design_handle.h"

namespace dibx {

double fdtd_cell(const char* name, const SimParams& p) {
  // The floor of 1 keeps the divisor below positive. Index 2 and wavelength 1.55 give 1.55 / (2 *
  // 20) = 0.03875.
  const double n = std::max({p.char_nmax, p.reference_index, 1.0});
  const double wavelength = 2 * std::numbers::pi / p.k0;
  // A k0 of 0 makes the wavelength infinite, which this test turns into a cell of 1.
  const double fallback = std::isfinite(wavelength) && wavelength > 0
                              ? wavelength / (n * kFdtdCellsPerWavelength)
                              : 1.0;
  return sym_get_double(name, fallback);
}

int grid_cells(double step, double lo, double hi) {
  // Adding a half rounds to the nearest count: -1..1 in steps of 0.1 gives 20.
  const double n = std::trunc((hi - lo) / step + 0.5);
  // Written as a negation so that NaN, from a zero range over a zero step, also ends as 1.
  if (!(n >= 1)) return 1;
  return n < std::numeric_limits<int>::max() ? static_cast<int>(n)
                                             : std::numeric_limits<int>::max();
}

bool run_estimate(Circuit& design, std::vector<NamedValue>& out, std::string& error) {
  error.clear();
  SimGrid g{};
  double kvals[3] = {0, 0, 0};
  if (!read_sim_params(&design, g, kvals)) return false;
  const SimParams& p = sim_params();
  int count = 0;
  const SimParamField* fields = sim_param_fields(count);
  for (int i = 0; i < count; ++i) out.push_back({fields[i].name, sim_param_value(p, fields[i])});
  const double fdtd_dx = fdtd_cell("fdtd_grid_size_x", p);
  const double fdtd_dy = fdtd_cell("fdtd_grid_size_y", p);
  const double fdtd_dz = fdtd_cell("fdtd_grid_size_z", p);
  for (const NamedValue& v : {NamedValue{"dx", g.dx},
                              {"xmin", g.xmin},
                              {"xmax", g.xmax},
                              {"dy", g.dy},
                              {"ymin", g.ymin},
                              {"ymax", g.ymax},
                              {"dz", g.dz},
                              {"zmin", g.zmin},
                              {"zmax", g.zmax},
                              {"kval_background", kvals[0]},
                              {"kval_middle", kvals[1]},
                              {"kval_mode", kvals[2]},
                              {"fdtd_dx", fdtd_dx},
                              {"fdtd_dy", fdtd_dy},
                              {"fdtd_dz", fdtd_dz}}) {
    out.push_back(v);
  }
  const int nx = grid_cells(fdtd_dx, g.xmin, g.xmax);
  // A two-dimensional run has one cell vertically.
  const int ny = p.dimension == 3 ? grid_cells(fdtd_dy, g.ymin, g.ymax) : 1;
  const int nz = grid_cells(fdtd_dz, g.zmin, g.zmax);
  // An error raised inside yields -1, which the next test turns into a failure with `error` left
  // empty.
  const double mb = run_trapped(
      [&] { return get_required_memory(&design, nx, ny, nz, 1, p.dimension, 0, 1, 0); }, -1.0);
  if (mb < 0) return false;
  out.push_back({"memory_mb", mb});
  DisplayEstimate e{};
  if (!estimate_display_and_time(sym_get_int("display_mode", 0), p.dimension, g.dx, g.xmin, g.xmax,
                                 g.dy, g.ymin, g.ymax, g.dz, g.zmin, g.zmax, e)) {
    error = "no display estimate: a step is not positive or a range is reversed";
    return false;
  }
  for (const NamedValue& v : {NamedValue{"display_dx", e.dx},
                              {"display_dy", e.dy},
                              {"display_dz", e.dz},
                              {"display_dz2", e.dz2},
                              {"time", e.time}}) {
    out.push_back(v);
  }
  return true;
}

}  // namespace dibx
