#include "tools/examples/planar_optics.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace dibx::examples {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// dD/df.
double bloch_cosine_slope(const Bilayer& c, double f) noexcept {
  const double a1 = kTwoPi * c.n1 * c.d1 / c.period();
  const double a2 = kTwoPi * c.n2 * c.d2 / c.period();
  const double p1 = a1 * f, p2 = a2 * f;
  const double rho = 0.5 * (c.n1 / c.n2 + c.n2 / c.n1);
  return -a1 * std::sin(p1) * std::cos(p2) - a2 * std::cos(p1) * std::sin(p2) -
         rho * (a1 * std::cos(p1) * std::sin(p2) + a2 * std::sin(p1) * std::cos(p2));
}

// The frequency at which the optical phase of a period is m π.
double bragg_frequency(const Bilayer& c, int m) noexcept { return m / (2 * c.optical_period()); }

}  // namespace

double bloch_cosine(const Bilayer& c, double f) noexcept {
  const double p1 = kTwoPi * f * c.n1 * c.d1 / c.period();
  const double p2 = kTwoPi * f * c.n2 * c.d2 / c.period();
  const double rho = 0.5 * (c.n1 / c.n2 + c.n2 / c.n1);
  return std::cos(p1) * std::cos(p2) - rho * std::sin(p1) * std::sin(p2);
}

double band_frequency(const Bilayer& c, int band, double k) noexcept {
  // Between the Bragg frequencies m and m + 1 the Bloch phase climbs from m π to (m + 1) π, so
  // g = (−1)^m (D − cos 2πk) is positive below the root and not positive above it (also
  // through the gaps at either end, where |D| >= 1 with the sign of the neighbouring edge).
  const int m = band - 1;
  const double sign = m % 2 == 0 ? 1.0 : -1.0;
  const double a1 = kTwoPi * c.n1 * c.d1 / c.period();
  const double a2 = kTwoPi * c.n2 * c.d2 / c.period();
  const double rho = 0.5 * (c.n1 / c.n2 + c.n2 / c.n1);
  const double s = std::sin(std::numbers::pi * k), co = std::cos(std::numbers::pi * k);
  // D − cos 2πk without cancellation where two bands touch (D = ±1 to second order): with
  // D = cos(p1 + p2) − (ρ − 1) sin p1 sin p2, 1 − D and 1 + D are sums of small terms.
  const auto g = [&](double f) {
    const double p1 = a1 * f, p2 = a2 * f;
    const double coupling = (rho - 1) * std::sin(p1) * std::sin(p2);
    const double half = 0.5 * (p1 + p2);
    const double difference = co * co >= 0.5
                                  ? 2 * s * s - (2 * std::sin(half) * std::sin(half) + coupling)
                                  : 2 * std::cos(half) * std::cos(half) - coupling - 2 * co * co;
    return sign * difference;
  };
  double lo = bragg_frequency(c, m), hi = bragg_frequency(c, m + 1);
  if (g(lo) <= 0) return lo;  // the band starts at a closed gap (or at f = 0) here
  for (int i = 0; i < 200 && hi - lo > 1e-15 * hi; ++i) {
    const double mid = 0.5 * (lo + hi);
    if (g(mid) > 0) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return 0.5 * (lo + hi);
}

Interval band_range(const Bilayer& c, int band) noexcept {
  const double at_centre = band_frequency(c, band, 0.0);
  const double at_edge = band_frequency(c, band, 0.5);
  return {std::min(at_centre, at_edge), std::max(at_centre, at_edge)};
}

double group_speed(const Bilayer& c, int band, double k) noexcept {
  const double f = band_frequency(c, band, k);
  const double slope = std::fabs(bloch_cosine_slope(c, f));
  // sin 2πk, exactly 0 at the zone's centre and edge.
  const double sine = k == 0 || k == 0.5 ? 0.0 : std::fabs(std::sin(kTwoPi * k));
  if (slope > 1e-6 || sine > 1e-6) return kTwoPi * sine / slope;
  // 0/0: the light line at f = 0, or two bands touching at a closed gap. The slope of the band
  // on the inner side of the zone boundary.
  constexpr double kStep = 1e-7;
  const double inner = k < 0.25 ? k + kStep : k - kStep;
  return std::fabs(band_frequency(c, band, inner) - f) / kStep;
}

double mirror_reflectance(const Bilayer& c, int periods, double n_in, double n_out,
                          double f) noexcept {
  using Complex = std::complex<double>;
  const Complex i(0, 1);
  // The characteristic matrix of the stack, the product of each layer's
  // [[cos δ, −i sin δ / n], [−i n sin δ, cos δ]] with δ = 2π f n d / Λ.
  Complex m11 = 1, m12 = 0, m21 = 0, m22 = 1;
  const auto layer = [&](double n, double d) {
    const double delta = kTwoPi * f * n * d / c.period();
    const Complex a = std::cos(delta), b = -i * std::sin(delta) / n, cc = -i * n * std::sin(delta);
    const Complex t11 = m11 * a + m12 * cc, t12 = m11 * b + m12 * a;
    const Complex t21 = m21 * a + m22 * cc, t22 = m21 * b + m22 * a;
    m11 = t11, m12 = t12, m21 = t21, m22 = t22;
  };
  for (int p = 0; p < periods; ++p) {
    layer(c.n1, c.d1);
    layer(c.n2, c.d2);
  }
  const Complex num = n_in * m11 + n_in * n_out * m12 - m21 - n_out * m22;
  const Complex den = n_in * m11 + n_in * n_out * m12 + m21 + n_out * m22;
  return std::norm(num / den);
}

double PlanarCavity::free_spectral_range() const noexcept {
  return mirror.period() / (2 * n_spacer * length);
}

CavityMode cavity_mode(const PlanarCavity& cavity, int order) noexcept {
  CavityMode mode;
  mode.f = order * cavity.free_spectral_range();
  const double r =
      mirror_reflectance(cavity.mirror, cavity.periods, cavity.n_spacer, cavity.n_out, mode.f);
  mode.reflectance = r;
  mode.q_decay = std::numbers::pi * order / -std::log(r);
  mode.q_fwhm = std::numbers::pi * order * std::sqrt(r) / (1 - r);
  // The usual estimate of a Bragg mirror's penetration depth, λ_B / (4 |n1 − n2|), on each side.
  const Bilayer& b = cavity.mirror;
  const double penetration = (b.n1 * b.d1 + b.n2 * b.d2) / (2 * std::fabs(b.n1 - b.n2));
  const double wavelength = b.period() / mode.f;
  mode.volume = cavity.n_spacer * (cavity.length + 2 * penetration) / wavelength;
  return mode;
}

double emission_rate(const PlanarCavity& cavity, double f) noexcept {
  const double r =
      mirror_reflectance(cavity.mirror, cavity.periods, cavity.n_spacer, cavity.n_out, f);
  const double delta = kTwoPi * f / cavity.free_spectral_range();
  return (1 - r * r) / (1 + r * r - 2 * r * std::cos(delta));
}

}  // namespace dibx::examples
