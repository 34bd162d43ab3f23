/*
 * Finds roots through a callback, by slow bracketed halving or by fast secant steps that hold no
 * bracket. A caller can let bisect_unit narrow a and b in place and pass them to secant as
 * starting points.
 */
#include "symbols/roots.h"

#include <algorithm>
#include <cmath>

#include "runtime/error.h"

namespace dibx {
namespace {
constexpr double kTolerance = 1e-8;  // relative step that ends the secant iteration
constexpr double kTiny = 1e-30;
constexpr double kMinSlope = 1e-8;
constexpr int kSecantSteps = 20;
constexpr int kBisectSteps = 50;
}  // namespace

double bisect_unit(RootFunction f, void* ctx, double& a, double& b, double tol) {
  double fa = f(ctx, a);
  double fb = f(ctx, b);
  if (fa * fb >= 0) {
    if (fa == 0 && fb == 0) {
      if (a == 0) return a;
      return b == 1 ? b : 0.5 * (a + b);
    }
    if (fa == 0) return a;
    if (fb == 0) return b;
    // Widen towards the end of the unit interval that the bracket touches; each step must
    // move the end, so a degenerate bracket cannot loop.
    if (a == 0) {
      // Doubles b while the signs agree: 0.3 becomes 0.6, then 1. The other branch doubles the
      // distance from 1, taking a from 0.8 to 0.6, 0.2 and 0.
      while (b < 1 && fa * fb >= 0) {
        const double wider = std::min(2 * b, 1.0);
        if (!(wider > b)) break;
        b = wider;
        fb = f(ctx, b);
      }
    } else if (b == 1 && a > 0) {
      while (a > 0 && fa * fb >= 0) {
        const double wider = std::max(1 - 2 * (1 - a), 0.0);
        if (!(wider < a)) break;
        a = wider;
        fa = f(ctx, a);
      }
    }
    if (fa * fb >= 0) raise_error("STOP - FA*FB>=0 in BISECT");
  }
  double mid = 0.5 * (a + b);
  for (int n = 1; n <= kBisectSteps; ++n) {
    mid = 0.5 * (a + b);
    // The width is tested before f is called, so a bracket already within tol costs no further
    // evaluation.
    if (std::fabs(b - a) <= tol) return mid;
    const double fm = f(ctx, mid);
    if (fa * fm < 0) {
      b = mid;
    } else {
      a = mid;
      fa = fm;
    }
  }
  raise_error("PAUSE - N > NMAX in BISECT");
  return mid;
}

SecantResult secant(RootFunction f, void* ctx, double x1, double x2) {
  double f1 = f(ctx, x1);
  double f2 = f(ctx, x2);
  for (int n = 0; n < kSecantSteps; ++n) {
    const double slope = (f2 - f1) / (x2 - x1);
    // Dividing by a nearly flat slope would throw the next estimate far away.
    if (std::fabs(slope) <= kMinSlope) return {x2, true};
    x1 = x2;
    f1 = f2;
    x2 = x2 - f2 / slope;
    f2 = f(ctx, x2);
    // kTiny keeps the limit above zero when x2 is 0.
    if (std::fabs(x2 - x1) <= (std::fabs(x2) + kTiny) * kTolerance) return {x2, false};
  }
  return {x2, true};
}

}  // namespace dibx
