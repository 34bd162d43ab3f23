// Estimates shown before a run: display sampling and run time of the propagation simulator,
// and the memory the FDTD simulator needs.
#pragma once

namespace dibx {

struct Circuit;

// Display sampling steps and the estimated run time.
struct DisplayEstimate {
  double dx;    // display step in x
  double dy;    // display step in y
  double dz;    // display step in z
  double dz2;   // second display step in z (the stored field slices)
  double time;  // estimated run time; 0 when the settings give no time coefficient
};

// Display steps and run time of a run on the grid (dx, xmin..xmax), (dy, ymin..ymax),
// (dz, zmin..zmax) in `dims` dimensions (3, else two) with the display mode `display_mode` (the
// DISPLAY_ constants). With X = xmax - xmin, nx = X/dx rounded half up, and so on:
//   mode 3: X/50, Z/50, and Y/50 with display guidelines (else dy);
//   modes 4, 5: X/200, Z/200, and Y/200 with guidelines (else dy);
//   modes 6, 7: without guidelines X/200, dy, Z/50; with them X/400, Y/400, Z/400;
//   mode 8: dx, dy, 2 dz;
//   other modes: x is dx while nx + 1 < 2050, else (nx + 1)/2049 dx, or (nx + 1)/2000 dx with
//   guidelines; y (three dimensions only, else dy) by the same rule with ny; z is
//   nice_number(Z/10), or Z/50 for modes 2 and 9.
// The second z step is dz while nz + 1 < 4098, else (nz + 1)/4097 dz, or (nz + 1)/4000 dz with
// guidelines. Every display step is rounded to a multiple of its simulation step and is at
// least that step. The time is nz/60 nx c in two dimensions (c: setting "EstTimeCoef2D" of
// section QRUN, default 0) and nz/60 ny nx c in three ("EstTimeCoef3D").
// Display guidelines: setting "DisplayGuidelines" of section MORVEL (default 1), read on the
// first call of the process. Returns false and leaves `out` alone when a step is not positive
// and finite or a range is reversed or not finite.
bool estimate_display_and_time(int display_mode, int dims, double dx, double xmin, double xmax,
                               double dy, double ymin, double ymax, double dz, double zmin,
                               double zmax, DisplayEstimate& out);

// Megabytes the FDTD simulator needs for a grid of nx x ny x nz cells, from the symbols of
// `design` (null: none) and section KELTRA of the settings. tool -1 reads `sim_tool` (and
// takes 1 when `fdtd` is 1); dimension -1 reads `dimension` (default 2). A tool other than 1
// reports "Internal error: get_required_memory is implemented only for Keltra" and gives 0.
// With use_master the x cells are one part's share: `parts` parts, the master part's size
// `fdtd_nx_master` (default `nx_master`, default -1: equal shares) and `policy` choosing the
// master's share (0), the others' (> 0) or the larger (< 0); shares are kept within 1..nx.
// Bytes per cell follow the precision (`fdtd_float`, default `fdtd_usefloat`, default setting
// "UseFloat" = 1), dispersion (`fdtd_dispersion`, or setting "DispersionAlways" unless the run
// is radial or anisotropic or, in three dimensions, its `structure` is neither 0 nor 1), the
// dispersive fraction, `polarization`, `radial` (default `fdtd_radial`), `fdtd_anisotropic`
// (default `anisotropic`) and `fdtd_complex` (which doubles them). The product is computed in
// floating point, so grids beyond 2^31 cells are counted right; negative counts count as 0.
double get_required_memory(Circuit* design, int nx, int ny, int nz, int tool, int dimension,
                           int use_master, int parts, int policy);

// Forgets the cached display-guidelines setting; for tests.
void reset_estimates() noexcept;

}  // namespace dibx
