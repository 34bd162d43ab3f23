/*
 * Estimates how finely a run is sampled for display, how long it takes and how many megabytes an
 * FDTD grid needs. The display path checks the three axes, counts cells, picks steps by display
 * mode, snaps them to the simulation grid and scales a time from the cell counts. The memory path
 * is separate: it reads the design's symbols, settles which run features apply and multiplies
 * bytes per cell by the number of cells. The one thing kept between calls is the cached guidelines
 * setting, which the display path uses.
 */
#include "fdtd/estimates.h"

#include <algorithm>
#include <cmath>

#include "fdtd/boundaries.h"
#include "fdtd/sim_settings.h"
#include "runtime/error.h"
#include "runtime/numeric.h"
#include "symbols/design_handle.h"
#include "symbols/symtab.h"

namespace dibx {
namespace {

struct EstimateState {
  int guidelines = -1;  // -1: not read yet
};

EstimateState& state() {
  static EstimateState s;
  return s;
}

// A non-zero setting is stored as 1, so a setting of -5 cannot be mistaken for the unread mark -1.
bool display_guidelines() {
  int& g = state().guidelines;
  if (g < 0) g = cad_ini_get_int("DisplayGuidelines", 1) != 0 ? 1 : 0;
  return g != 0;
}

// A range of zero length passes; a display step of 0 that comes of it is raised to the simulation
// step by snap.
bool valid_axis(double step, double lo, double hi) {
  return std::isfinite(step) && step > 0 && std::isfinite(lo) && std::isfinite(hi) && lo <= hi;
}

// Display step `display` rounded to a multiple of the simulation step and at least that step.
double snap(double display, double step) {
  return std::max(round_to_multiple(display, step), step);
}

// The display step of an axis of n cells under the "other modes" rule.
double thinned(double n, double step, bool guidelines) {
  if (n + 1 < 2050) return step;
  // With n = 4097 this gives 4098 / 2049 = 2 steps, or 2.049 steps with guidelines, which snap
  // then brings back to a multiple.
  return (n + 1) / (guidelines ? 2000.0 : 2049.0) * step;
}

// Bytes per cell by precision ([0] double, [1] float) and case ([0] two dimensions with
// polarization 0, [1] two dimensions otherwise, [2] three dimensions).
struct CellBytes {
  double plain;       // without dispersion
  double dispersive;  // with dispersion, before the dispersive fraction
  double fixed;       // with a dispersive fraction f: fixed + per_fraction * f more
  double per_fraction;
};
constexpr CellBytes kCellBytes[2][3] = {
    {{74, 46, 16.2, 21.5}, {74, 62, 24.3, 43.2}, {210, 139, 33.0, 64.1}},
    {{42, 26, 11.0, 12.3}, {42, 38, 15.0, 22.9}, {111, 78, 20.9, 32.3}},
};
// Radial and anisotropic runs, by precision ([0] double, [1] float).
constexpr double kRadialBytes[2] = {292, 243};
constexpr double kAnisotropicBytes[2] = {367, 273};

// x cells of one part when the domain is split into `parts` along x.
double part_cells(SymbolTable symbols, int nx, int parts, int policy) {
  const double n = nx;
  // The upper bound is kept at 1 or more because std::clamp needs bounds in order, even when n is
  // 0.
  const auto clamp = [n](double v) { return std::clamp(v, 1.0, std::max(n, 1.0)); };
  const int master =
      symtab_get_int_or(symbols, "fdtd_nx_master", symtab_get_int_or(symbols, "nx_master", -1));
  // 1001 cells in 4 parts give 1000 / 4 + 0.5 = 250.5, truncated to 250, plus 1: 251 cells.
  if (master < 0) return clamp(std::trunc((n - 1) / std::max(parts, 1) + 0.5) + 1);
  const double own = clamp(master);
  // With 1001 cells, 4 parts and a master of 401, the others get trunc(599 / 3 + 0.5) + 1 = 201; a
  // negative policy then returns 401.
  const double others = clamp(std::trunc((n - own - 1) / std::max(parts - 1, 1) + 0.5) + 1);
  if (policy > 0) return others;
  if (policy < 0) return std::max(own, others);
  return own;
}

}  // namespace

bool estimate_display_and_time(int display_mode, int dims, double dx, double xmin, double xmax,
                               double dy, double ymin, double ymax, double dz, double zmin,
                               double zmax, DisplayEstimate& out) {
  // Read before the axes are checked, so even a refused call fixes the cached setting.
  const bool guidelines = display_guidelines();
  if (!valid_axis(dx, xmin, xmax) || !valid_axis(dy, ymin, ymax) || !valid_axis(dz, zmin, zmax))
    return false;
  const bool three_d = dims == 3;
  const double X = xmax - xmin, Y = ymax - ymin, Z = zmax - zmin;
  // Counts stay in floating point, so a very fine step cannot overflow an integer.
  const double nx = std::trunc(X / dx + 0.5);
  const double ny = std::trunc(Y / dy + 0.5);
  const double nz = std::trunc(Z / dz + 0.5);

  DisplayEstimate e{dx, dy, dz, dz, 0.0};
  switch (display_mode) {
    case 3:
      e = {X / 50, guidelines ? Y / 50 : dy, Z / 50, 0, 0};
      break;
    case 4:
    case 5:
      e = {X / 200, guidelines ? Y / 200 : dy, Z / 200, 0, 0};
      break;
    case 6:
    case 7:
      e = guidelines ? DisplayEstimate{X / 400, Y / 400, Z / 400, 0, 0}
                     : DisplayEstimate{X / 200, dy, Z / 50, 0, 0};
      break;
    case 8:
      e = {dx, dy, 2 * dz, 0, 0};
      break;
    default:
      e.dx = thinned(nx, dx, guidelines);
      e.dy = three_d ? thinned(ny, dy, guidelines) : dy;
      e.dz = (display_mode == 2 || display_mode == 9) ? Z / 50 : nice_number(Z / 10);
      break;
  }
  e.dz2 = nz + 1 < 4098 ? dz : (nz + 1) / (guidelines ? 4000.0 : 4097.0) * dz;
  // With X = 10 and dx = 0.3, mode 3 asks for 0.2, which is finer than the grid, so the step
  // becomes 0.3.
  e.dx = snap(e.dx, dx);
  e.dy = snap(e.dy, dy);
  e.dz = snap(e.dz, dz);
  e.dz2 = snap(e.dz2, dz);

  const double coef = sim_ini_get_double(three_d ? "EstTimeCoef3D" : "EstTimeCoef2D", 0.0);
  e.time = coef == 0 ? 0.0 : nz / 60.0 * (three_d ? ny : 1.0) * nx * coef;
  out = e;
  return true;
}

double get_required_memory(Circuit* design, int nx, int ny, int nz, int tool, int dimension,
                           int use_master, int parts, int policy) {
  const SymbolTable symbols = design_symbols(design);
  const auto read = [symbols](const char* name, int fallback) {
    return symtab_get_int_or(symbols, name, fallback);
  };
  if (tool == -1) {
    tool = read("sim_tool", 0);
    if (read("fdtd", 0) == 1) tool = 1;
  }
  if (dimension == -1) dimension = read("dimension", 2);
  if (tool != 1) {
    raise_error("Internal error: get_required_memory is implemented only for Keltra");
    return 0.0;
  }
  // A negative count is no grid at all.
  nx = std::max(nx, 0), ny = std::max(ny, 0), nz = std::max(nz, 0);
  const bool three_d = dimension == 3;
  const double n = use_master ? part_cells(symbols, nx, parts, policy) : nx;

  const int polarization = read("polarization", 0);
  int dispersion = read("fdtd_dispersion", 0);
  const int complex_fields = read("fdtd_complex", 0);
  // Reduced to 0 or 1 because it indexes the byte tables.
  const int use_float =
      read("fdtd_float", read("fdtd_usefloat", fdtd_ini_get_int("UseFloat", 1))) != 0 ? 1 : 0;
  const int anisotropic = read("fdtd_anisotropic", read("anisotropic", 0));
  read("fdtd_anisotropic_method", 0);
  const int radial = read("radial", read("fdtd_radial", 0));
  const int always = read("fdtd_dispersion_always", fdtd_ini_get_int("DispersionAlways", 0));
  read("fdtd_dispersion_method", fdtd_ini_get_int("DispersionMethod", 1));
  if (always && !dispersion && !radial && !anisotropic) {
    const int structure = read("structure", 0);
    // Dispersion promoted by the setting only: three-dimensional structures other than fibres
    // and channels run without it.
    if (!three_d || structure == 0 || structure == 1) dispersion = 1;
  }
  const double fraction = symtab_get_value_or(symbols, "fdtd_dispersive_fraction", 0.5);

  const CellBytes& row = kCellBytes[use_float][three_d ? 2 : (polarization == 0 ? 0 : 1)];
  double bytes = row.plain;
  if (dispersion) {
    bytes = row.dispersive;
    // A fraction of 0 drops the fixed part too, not just the part proportional to the fraction.
    if (fraction != 0) bytes += row.fixed + row.per_fraction * fraction;
  }
  // These replace the table value, dispersion included; the order matters, since a run that is
  // both radial and anisotropic is counted as anisotropic. Doubling for complex fields comes last
  // so that it applies to whichever value won.
  if (radial) bytes = kRadialBytes[use_float];
  if (anisotropic) bytes = kAnisotropicBytes[use_float];
  if (complex_fields) bytes *= 2;

  const double cells = static_cast<double>(nz) * n * (three_d ? static_cast<double>(ny) : 1.0);
  return cells * bytes * 1e-6;
}

void reset_estimates() noexcept { state() = EstimateState(); }

}  // namespace dibx
