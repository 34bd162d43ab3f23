// Gratings: periodic modulations of a segment's width, height or index described by a user
// taper of the grating kind, and the division of a circuit into grating sections along z.
#pragma once

#include <cstdint>
#include <vector>

#include "circuit/circuit.h"
#include "symbols/codes.h"

namespace dibx {

// Apodization laws are the APOD_* codes and chirp laws the CHIRP_* codes of symbols/codes.h
// (gr_apodization_type from APOD_USER_1 on and gr_chirp_type from CHIRP_USER_1 on name user
// functions).

// A component of some circuit.
struct ComponentRef {
  Circuit* circuit;
  std::int32_t number;
};

// One interval between consecutive z boundaries and the grating that covers it.
struct GratingSection {
  std::int32_t has_grating = 0;
  std::int32_t profile_type = 0;
  std::int32_t apodization_type = 0;
  std::int32_t chirp_type = 0;
  double phase = 0;
  double period = 0;
  double duty = 0;
  double bias = 0;
  double apodization_coef = 0;
  double chirp_coef = 0;
  double z_start = 0;
  double z_end = 0;
  std::int32_t component_count = 0;
  // 1-based: entries 1..component_count in component order; entry 0 is (circuit, 0).
  std::vector<ComponentRef> components;
};

// U_n(t) of user taper n (1-based) of the geometry circuit for a segment of z length `length`.
// A grating: period (linear chirp, or gr_period times user function chirp_type at t), amplitude
// (apodization law, or user function type - 4), 0 with the grating switch on or a period of 0,
// then A (bias + sin(2 pi d / P + phase)) or A (bias + square_wave(d / P + phase / 360, duty))
// with d = length t. Any other user taper: its tabulated function. A user function used as chirp
// or apodization is evaluated at t (a grating one with length 1); a number outside 1 ..
// max_user_functions, or gratings nested deeper than max_user_functions, is reported as
// "Invalid user taper %d." and counts 0.
double grating_value(int n, double t, double length);

// Apodization law at t with coefficient c, u = |t - 0.5|. Cosine laws with c = 1 are 1 in the
// middle and 0 from the ends on; Blackman with c = -1 and unknown types are 0.
double apodization(int type, double t, double coef) noexcept;

// +1 or -1: the fractional part of x (x raised by 1 - trunc(x) when negative) below duty gives +1.
double square_wave(double x, double duty) noexcept;

// The 0-based number of the first grating user taper among a segment's index, width and height
// tapers (in that order), or -1 (also for other component types).
int segment_grating(const Component& segment, const Circuit& circuit) noexcept;

// Divides `circuit` into sections between the sorted distinct z ends of the extents (without
// width) of the components that take part (profile set, no electrode, not a mark, time monitor,
// region or reference), lists per section the components covering it, and takes the first
// grating among them ("Warning: different tapers found in grating section" for each later
// component with another grating). Grating parameters are evaluated in the circuit's symbols.
// Returns the number of sections (0 with fewer than 2 boundaries); "out of memory." gives 0.
int grating_sections(Circuit& circuit, std::vector<GratingSection>& sections);

}  // namespace dibx
