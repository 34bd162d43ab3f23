// Taper laws, user tapers and the centre line of arcs and S-bends.
//
// t is the normalised position along a segment, (z - begin.z) / (end.z - begin.z), 0 when the
// two are equal; it is not clamped, so the laws extrapolate outside the segment. User tapers
// are those of the geometry circuit (geometry/context.h).
#pragma once

#include "circuit/circuit.h"
#include "symbols/codes.h"

namespace dibx {

// Taper selectors, arc types, width measures and user-function kinds are the codes of
// symbols/codes.h (TAPER_*, ARC_*, WIDTH_*, UF_*): user taper n is TAPER_USER_1 + n - 1, and
// below ARC_COSINE an arc is circular.

// The property a taper law is evaluated for; it selects the message of an invalid selector:
// "Invalid taper %d.", "Invalid width taper %d.", "Invalid height taper %d.",
// "Invalid index taper %d.", "Invalid position taper %d.", "Invalid position y taper %d.".
enum class TaperProperty { kAny, kWidth, kHeight, kIndex, kPosition, kPositionY };

// The normalised position of z on a segment (0 when begin.z = end.z).
double taper_parameter(const Component& segment, double z) noexcept;

// The value law between v0 and v1 at t: none v0; linear v0 + t d; quadratic and exponential
// with the slope zero at the narrow end (a shrinking taper is the growing one run backwards);
// user taper n v0 + d U_n(t) (v0 when the user taper is invalid). Any other selector (below 0
// or from TAPER_USER_1 + max_user_functions on) raises "Invalid taper %d." and gives 0.
// `length` is the segment's z length, used by grating user tapers.
double taper_value(int type, double t, double v0, double v1, double length = 0.0);
// The same with the message of `property`.
double taper_value(TaperProperty property, int type, double t, double v0, double v1, double length);

// The position law: as the value law except that quadratic is always v0 + t^2 d and
// exponential always v0 + d (e^t - 1)/(e - 1), whatever the sign of d. TAPER_ARC is not
// handled here (it is invalid); component_x handles arcs.
double position_value(TaperProperty property, int type, double t, double v0, double v1,
                      double length);

// 1 when user taper n (1-based) of the geometry circuit has loaded, non-empty data or is a
// grating; otherwise reports "Invalid user taper %d." and returns 0.
int user_taper_valid(int n);
// U_n(t): the real part of the loaded data interpolated at t, or the grating value (grating
// length `length`); 0 when the taper is invalid (reported).
double user_taper(int n, double t, double length = 0.0);
// The difference quotient of U_n at t with step 1e-4: forward below 1e-4, central up to
// 0.9999, backward above.
double user_taper_slope(int n, double t, double length = 0.0);

// Centre line of a TAPER_ARC segment at z: cosine and raised S-bends from their formulas;
// circular arcs (and each half of ARC_SBEND, the second about the centre mirrored through the
// midpoint) about (arc_center_x, arc_center_z) with radius arc_radius.
double arc_x(const Component& segment, double z);
// Its tilt in degrees: 90 where z is beyond the circle; 0 for an arc with no x offset and for
// cosine and raised S-bends of zero z length.
double arc_angle(const Component& segment, double z);

}  // namespace dibx
