// Numeric helpers shared across the library: a uniform-grid test, rounding to nice numbers,
// an angle in degrees and a guarded square root.
#pragma once

#include <vector>

namespace dibx {

// For the grid x[1..n] (x[0] unused): 1 when some step x[i] - x[i-1] (i = 3..n) differs from
// the first step x[2] - x[1] by more than 1e-12, else 0. Null x or n < 3 gives 0.
int is_nonuniform(int n, const double* x) noexcept;

// Rounds x > 0 to 1, 2, 5 or 10 times a power of ten: with e = floor(log10 x) and
// f = x / 10^e, the mantissa is 1 for f < 1.5, 2 for f < 3.5, 5 for f < 7.5, else 10. Stores
// the mantissa in *mantissa when given and returns mantissa * 10^e. x = 0 gives 0 (mantissa
// 0); negative x gives NaN (mantissa 10).
double nice_number(double x, int* mantissa = nullptr) noexcept;

// Round tick values for an axis from lo to hi (lo < hi, both finite): the multiples k * step
// inside [lo, hi] (ends included to a relative 1e-12 of the range), step a nice_number near
// (hi - lo) / about, made finer along 1, 2, 5 until there are at least three. Values within
// 1e-9 steps of zero are exactly 0. Empty for an empty or non-finite range.
std::vector<double> round_ticks(double lo, double hi, int about);

// atan2(y, x) in degrees (factor 57.29577951308232); 0 when both are 0.
double atan2_degrees(double y, double x) noexcept;

// The square root of x >= 0. For x < 0 the result is 0: silently when -tol < x, otherwise
// after logging "sqrt error in function \"<label>\": arg=%.10lg.\n" (label "unknown" when
// null). tol is |VORTA_SQRTSAFET| when set, else 1.1e-15, read once per process.
double guarded_sqrt(double x, const char* label = nullptr);

// Forgets the tolerance read from the environment; for tests.
void reset_numeric_state() noexcept;

}  // namespace dibx
