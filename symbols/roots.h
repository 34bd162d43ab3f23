// Root finders for functions of one variable: bisection inside the unit interval with
// bracket expansion, and secant refinement.
#pragma once

namespace dibx {

using RootFunction = double (*)(void* ctx, double x);

// Root of f(ctx, .) in [a, b] within [0, 1], to |b - a| <= tol; a and b are narrowed in
// place. Without a sign change the bracket is first widened towards 0 or 1; when that fails
// too, "STOP - FA*FB>=0 in BISECT" is reported and the bisection still runs. After 50 halvings
// "PAUSE - N > NMAX in BISECT" is reported and the last midpoint returned.
double bisect_unit(RootFunction f, void* ctx, double& a, double& b, double tol);

struct SecantResult {
  double x;
  bool failed;  // slope below 1e-8, or no convergence in 20 steps
};
// Secant iteration from x1 and x2 to a relative step of 1e-8.
SecantResult secant(RootFunction f, void* ctx, double x1, double x2);

}  // namespace dibx
