// The six boundary conditions of an FDTD domain, resolved from a design's symbols, and the
// rounding that fits a domain length and a grid step together.
//
// Symbols are read from the design given (not necessarily the current one): an undefined
// symbol (or one that does not evaluate) changes nothing; a defined one is evaluated and
// rounded half away from zero.
#pragma once

#include <cstdint>

#include "symbols/codes.h"

namespace dibx {

struct Circuit;

// Boundary kinds are the FDTD_BC_* codes of symbols/codes.h.

// Sets the six sides: left/right bound x (left at the lower end), bottom/top y, front/back z.
// Every side starts as PML. A radial design (`radial`, defaulting to `fdtd_radial`) has a
// symmetric left side; otherwise `symmetric` > 0 makes the left side symmetric and < 0
// antisymmetric. A non-zero `periodic` makes left and right periodic (radial designs too).
// Then, each only when defined: `fdtd_bc_x` sets left and right (not in radial designs),
// `fdtd_bc_y` bottom and top, `fdtd_bc_z` front and back, and the per-side symbols
// `fdtd_bc_left` (not in radial designs), `fdtd_bc_right`, `fdtd_bc_bottom`, `fdtd_bc_top`,
// `fdtd_bc_front`, `fdtd_bc_back` their side. Values pass through unchecked. A null design
// gives PML everywhere.
void fdtd_boundary_conditions(Circuit* design, std::int32_t& left, std::int32_t& right,
                              std::int32_t& bottom, std::int32_t& top, std::int32_t& front,
                              std::int32_t& back);

// Grid rounding modes (`grid_round`).
inline constexpr int kGridMoveEnd = 0;     // move xmax to a whole number of steps
inline constexpr int kGridWholeSteps = 1;  // change dx so that a whole number of steps fits
inline constexpr int kGridPowerOfTwo = 2;  // change dx so that a power of two of steps fits

// x rounded half away from zero to a multiple of step: floor(x/step + 0.5)*step for x >= 0,
// -step*floor(|x|/step + 0.5) below. A step that is not positive and finite, or a non-finite
// x, gives x itself.
double round_to_multiple(double x, double step) noexcept;

// Fits the domain [xmin, xmax] and the step dx together by `mode`, with L = xmax - xmin:
// 0: xmax = xmin + L rounded to a whole number of steps (half up), one step less when that
//    exceeds L by more than a relative 1e-10, so the domain does not grow; dx is unchanged.
//    A domain that would shrink to nothing (L shorter than one step) is left alone.
// 1: n = L/dx rounded half up; dx = L/n; xmax is unchanged.
// 2: n = the power of two nearest to L/dx on a logarithmic scale; dx = L/n.
// No mode changes anything unless L > 0, dx > 0, L/dx is finite and n >= 1; other modes change
// nothing.
void round_grid(double xmin, double& xmax, double& dx, int mode) noexcept;

// round_grid with the mode read from the design's symbol `grid_round` (`default_mode` when it is
// not defined).
void grid_round(Circuit* design, double xmin, double& xmax, double& dx, int default_mode);

}  // namespace dibx
