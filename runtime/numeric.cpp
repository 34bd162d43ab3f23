/*
 * Small numeric helpers for grids, axis ticks, angles and square roots. The tick builder gets its
 * first spacing from the rounding helper, then refines it through the mantissa that helper hands
 * back. The square root reads its tolerance from shared state, filled from the environment on
 * first need and kept until the reset.
 */
#include "runtime/numeric.h"

#include <algorithm>
#include <cmath>

#include "runtime/environment.h"
#include "runtime/error.h"
#include "runtime/markers.h"
#include "runtime/numbers.h"

namespace dibx {
namespace {

struct NumericState {
  double sqrt_tolerance = -1.0;  // below 0: not read yet
};

NumericState& state() {
  static NumericState s;
  return s;
}

// The absolute value keeps a negative setting from looking like the unread mark, which would cause
// a new read on each call.
double sqrt_tolerance() {
  NumericState& s = state();
  if (s.sqrt_tolerance < 0.0)
    s.sqrt_tolerance = std::fabs(env_get_double("VORTA_SQRTSAFET", 1.1e-15));
  return s.sqrt_tolerance;
}

}  // namespace

int is_nonuniform(int n, const double* x) noexcept {
  if (!x || n < 3) return 0;
  const double first = x[2] - x[1];
  // Steps are compared with the first one, not with their neighbour, so a slow drift is also
  // noticed.
  for (int i = 3; i <= n; ++i)
    if (std::fabs((x[i] - x[i - 1]) - first) > 1e-12) return 1;
  return 0;
}

double nice_number(double x, int* mantissa) noexcept {
  if (x == 0.0) {
    if (mantissa) *mantissa = 0;
    return 0.0;
  }
  const double lg = std::log10(x);
  const double e = std::floor(lg);
  // f lies in [1, 10): x = 0.03 gives e = -2 and f = 3, so m = 2 and the result is 0.02.
  const double f = std::pow(10.0, lg - e);
  const int m = f < 1.5 ? 1 : f < 3.5 ? 2 : f < 7.5 ? 5 : 10;
  if (mantissa) *mantissa = m;
  return m * std::pow(10.0, e);
}

std::vector<double> round_ticks(double lo, double hi, int about) {
  std::vector<double> out;
  const double range = hi - lo;
  // The negated test also turns away a NaN range.
  if (!(range > 0) || !std::isfinite(range)) return out;
  int mantissa = 0;
  double step = nice_number(range / std::max(about, 1), &mantissa);
  double unit = step / mantissa;  // the power of ten
  const double slack = range * 1e-12;
  // At most a few hundred ticks: a range far below the spacing of doubles near lo ends here.
  for (int finer = 0; finer < 64; ++finer) {
    out.clear();
    // Each tick is k * step rather than a running sum, so rounding errors do not build up along
    // the axis.
    for (double k = std::ceil((lo - slack) / step); k * step <= hi + slack && out.size() < 400;
         k += 1) {
      const double v = k * step;
      out.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    }
    if (out.size() >= 3) break;
    // One notch finer: 10 -> 5 -> 2 -> 1 -> 0.5 ...
    if (mantissa == 1) {
      mantissa = 5;
      unit /= 10;
    } else {
      mantissa = mantissa == 10 ? 5 : mantissa == 5 ? 2 : 1;
    }
    step = mantissa * unit;
  }
  return out;
}

double atan2_degrees(double y, double x) noexcept {
  if (y == 0.0 && x == 0.0) return 0.0;
  return std::atan2(y, x) * kRadian;
}

double guarded_sqrt(double x, const char* label) {
  if (x >= 0.0) return std::sqrt(x);
  // Written as a negation so that NaN is logged too.
  if (!(-sqrt_tolerance() < x))
    log_printf("sqrt error in function \"%s\": arg=%s.\n", label ? label : "unknown",
               format_number(x).c_str());
  return 0.0;
}

void reset_numeric_state() noexcept { state() = NumericState(); }

}  // namespace dibx
