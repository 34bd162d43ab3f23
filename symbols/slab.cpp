/*
 * Solves the slab's dispersion relation for the normalised index b, then derives the mode's other
 * quantities from it. solve rejects modes below cut-off, estimates b in closed form and refines it
 * with the root finders.
 */
#include "symbols/slab.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "symbols/roots.h"

namespace dibx {
namespace {

struct Dispersion {
  double v;      // normalised frequency
  double a;      // asymmetry
  double chi_s;  // polarisation factors (1 for TE)
  double chi_c;
  int m;
};

// The dispersion relation in normalised form; its root in [0, 1) is b.
double dispersion(void* ctx, double b) {
  const Dispersion& p = *static_cast<const Dispersion*>(ctx);
  const double pi = std::numbers::pi;
  // As b approaches 1 both arctangents tend to pi/2; returning that limit avoids dividing by zero.
  if (1 - b < 1e-16) return -(p.m + 1.0) * pi;
  return p.v * std::sqrt(1 - b) - p.m * pi - std::atan(p.chi_s * std::sqrt(b / (1 - b))) -
         std::atan(p.chi_c * std::sqrt((b + p.a) / (1 - b)));
}

double solve(int pol, int m, double k0, double nc, double ns, double nf, double d) {
  if (nf <= ns || d == 0) return -1;
  const double film = nf * nf - ns * ns;
  Dispersion p{};
  p.v = k0 * d * std::sqrt(film);
  p.a = std::max((ns * ns - nc * nc) / film, 0.0);
  p.chi_s = pol == 0 ? 1.0 : (nf / ns) * (nf / ns);
  p.chi_c = pol == 0 ? 1.0 : (nf / nc) * (nf / nc);
  p.m = m;
  // Cut-off is where dispersion is 0 at b = 0. With equal cover and substrate indices w is m*pi,
  // so mode 1 needs v above pi.
  const double w = m * std::numbers::pi + std::atan(p.chi_c * std::sqrt(p.a));
  if (p.v <= w) return -1;
  // Closed-form estimate, then a bracket around it.
  const double pp = (p.a == 0 ? 2.0 : 1.0) * p.chi_s / 2;
  const double q = p.v - w / 2;
  // Positive root of q*r^2 + 2*pp*r = v - w. For TE mode 0 with a = 0 and v = 1, r is 0.414 and b0
  // is 0.172.
  const double r = (std::sqrt(pp * pp + (p.v - w) * q) - pp) / q;
  const double b0 = r * r;
  double lo = 0, hi = 2 * b0;
  // The bracket must touch 0 or 1, since bisect_unit widens no other; b0 = 0.8 gives [0.6, 1].
  if (b0 > 0.5) {
    lo = 2 * b0 - 1;
    hi = 1;
  } else if (b0 == 0) {
    return -1;
  }
  // Saved because the coarse bisection changes lo and hi, and the fallback needs the full bracket.
  double keep_lo = lo, keep_hi = hi;
  bisect_unit(dispersion, &p, lo, hi, (hi - lo) / 8);
  const SecantResult fine = secant(dispersion, &p, lo, hi);
  if (!fine.failed) return fine.x;
  return bisect_unit(dispersion, &p, keep_lo, keep_hi, 1e-8);
}

}  // namespace

SlabMode slab_modes(int pol, int m, double k0, double nc, double ns, double nf, double d) {
  SlabMode r{};
  r.b = solve(pol, m, k0, nc, ns, nf, d);
  if (r.b >= 0) {
    r.neff = std::sqrt(ns * ns + r.b * (nf * nf - ns * ns));
    r.beta = k0 * r.neff;
    r.kappa = k0 * std::sqrt(nf * nf - r.neff * r.neff);
    r.gamma_s = k0 * std::sqrt(r.neff * r.neff - ns * ns);
    r.gamma_c = k0 * std::sqrt(r.neff * r.neff - nc * nc);
  } else {
    r.neff = ns;
    r.beta = k0 * ns;
  }
  return r;
}

}  // namespace dibx
