/*
 * Resolves the boundary condition of each side of an FDTD domain from a design's symbols, and fits
 * a domain length and a grid step to each other. The sides are settled by successive overwriting:
 * defaults, then the symmetry and periodic flags, then axis symbols, then side symbols, so the
 * order of the statements is the precedence. The rounding works on plain numbers, with a thin
 * wrapper that takes the mode from the design.
 */
#include "fdtd/boundaries.h"

#include <cmath>
#include <optional>

#include "symbols/design_handle.h"
#include "symbols/symtab.h"

namespace dibx {
namespace {

// The rounded value of a symbol that is defined and evaluates; nothing otherwise.
std::optional<int> defined_int(SymbolTable table, const char* name) {
  const LookupResult r = symtab_lookup(table, name);
  if (!r.ok) return std::nullopt;
  return round_half_away(r.value);
}

void set_if_defined(SymbolTable table, const char* name, std::int32_t& side) {
  // An undefined symbol leaves the side as the earlier rules set it.
  if (const auto v = defined_int(table, name)) side = *v;
}

void set_pair_if_defined(SymbolTable table, const char* name, std::int32_t& a, std::int32_t& b) {
  if (const auto v = defined_int(table, name)) a = b = *v;
}

// The signed number of steps x rounds to, half away from zero (a whole number as a double).
double steps_to_nearest(double x, double step) noexcept {
  // Rounding the magnitude and restoring the sign keeps halves symmetric: x = -2.5 with step 1
  // gives floor(3.0) = 3, so -3.
  const double k = std::floor(std::fabs(x) / step + 0.5);
  return x < 0 ? -k : k;
}

bool positive_finite(double x) noexcept { return std::isfinite(x) && x > 0; }

}  // namespace

void fdtd_boundary_conditions(Circuit* design, std::int32_t& left, std::int32_t& right,
                              std::int32_t& bottom, std::int32_t& top, std::int32_t& front,
                              std::int32_t& back) {
  left = right = bottom = top = front = back = FDTD_BC_PML;
  const SymbolTable table = design_symbols(design);
  const int symmetric = symtab_get_int_or(table, "symmetric", 0);
  const int periodic = symtab_get_int_or(table, "periodic", 0);
  // `fdtd_radial` is only the fallback, so a `radial` defined as 0 wins over it.
  const int radial = symtab_get_int_or(table, "radial", symtab_get_int_or(table, "fdtd_radial", 0));

  if (radial) {
    left = FDTD_BC_SYMMETRIC;
  } else if (symmetric > 0) {
    left = FDTD_BC_SYMMETRIC;
  } else if (symmetric < 0) {
    left = FDTD_BC_ANTISYMMETRIC;
  }
  if (periodic) left = right = FDTD_BC_PERIODIC;

  // Per-axis symbols override the rules above, per-side symbols override the axes.
  if (!radial) set_pair_if_defined(table, "fdtd_bc_x", left, right);
  set_pair_if_defined(table, "fdtd_bc_y", bottom, top);
  set_pair_if_defined(table, "fdtd_bc_z", front, back);
  if (!radial) set_if_defined(table, "fdtd_bc_left", left);
  // In a radial design this is the one override that reaches the right side, since `fdtd_bc_x` is
  // skipped.
  set_if_defined(table, "fdtd_bc_right", right);
  set_if_defined(table, "fdtd_bc_bottom", bottom);
  set_if_defined(table, "fdtd_bc_top", top);
  set_if_defined(table, "fdtd_bc_front", front);
  set_if_defined(table, "fdtd_bc_back", back);
}

double round_to_multiple(double x, double step) noexcept {
  if (!positive_finite(step) || !std::isfinite(x)) return x;
  return steps_to_nearest(x, step) * step;
}

void round_grid(double xmin, double& xmax, double& dx, int mode) noexcept {
  const double length = xmax - xmin;
  const double ratio = length / dx;
  // The ratio is tested too, because a tiny dx can overflow it.
  if (!positive_finite(length) || !positive_finite(dx) || !std::isfinite(ratio)) return;
  if (mode == kGridMoveEnd) {
    double k = std::floor(ratio + 0.5);
    // With length 1.1 and dx 0.3, k rounds to 4, but 1.2 exceeds 1.1, so 3 steps remain. The
    // tolerance keeps floating-point error from costing an exact fit its last step.
    if (length * 1.0000000001 < k * dx) k -= 1;
    if (k < 1) return;  // never collapse a domain to nothing
    xmax = xmin + k * dx;
    return;
  }
  if (mode != kGridWholeSteps && mode != kGridPowerOfTwo) return;
  double n = std::trunc(ratio + 0.5);
  if (n < 1) return;
  // A ratio of 11 gives 8 steps and 12 gives 16. The test above ensures a ratio of at least about
  // 0.5, so the exponent never falls below 0.
  if (mode == kGridPowerOfTwo) n = std::trunc(std::exp2(std::trunc(std::log2(ratio) + 0.5)) + 0.5);
  dx = length / n;
}

void grid_round(Circuit* design, double xmin, double& xmax, double& dx, int default_mode) {
  round_grid(xmin, xmax, dx, symtab_get_int_or(design_symbols(design), "grid_round", default_mode));
}

}  // namespace dibx
