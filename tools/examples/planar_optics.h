// Closed-form optics of layered media at normal incidence: the bands of a one-dimensional
// photonic crystal (alternating layers), the reflectance of a mirror of its periods, and the
// modes and emission spectrum of a planar cavity between two such mirrors.
//
// Frequencies are normalised to the crystal's period Λ: f = ωΛ/2πc = Λ/λ. Bloch wave numbers
// are in units of 2π/Λ; the first Brillouin zone is k in [0, 0.5] (the bands are even in k).
#pragma once

namespace dibx::examples {

// One period: a layer of index n1 and thickness d1, then one of index n2 and thickness d2
// (lengths in any one unit).
struct Bilayer {
  double n1 = 1, n2 = 1, d1 = 0, d2 = 0;
  double period() const noexcept { return d1 + d2; }
  // n1·d1 + n2·d2 over the period.
  double optical_period() const noexcept { return (n1 * d1 + n2 * d2) / period(); }
};

// The right side of the dispersion relation cos(kΛ) = D(f):
// D = cos(k1 d1) cos(k2 d2) − ½(n1/n2 + n2/n1) sin(k1 d1) sin(k2 d2), k_i = 2π f n_i / Λ.
// |D| <= 1 inside a band, > 1 inside a gap.
double bloch_cosine(const Bilayer& crystal, double f) noexcept;

// The frequency of band `band` (1, 2, ...) at k in [0, 0.5]: the one root of
// D(f) = cos(2πk) between the Bragg frequencies (band − 1)/2 and band/2 over the optical
// period, where the optical phase of a period is a multiple of π and |D| >= 1. Odd bands rise
// from k = 0 to the zone edge, even bands fall. A closed gap (the two bands touch) is
// reported as the touching frequency.
double band_frequency(const Bilayer& crystal, int band, double k) noexcept;

// The lowest and highest frequency of a band (its values at k = 0 and 0.5).
struct Interval {
  double lo = 0, hi = 0;
};
Interval band_range(const Bilayer& crystal, int band) noexcept;

// |df/dk| of a band at k, the group velocity in units of c: 2π |sin 2πk| / |dD/df|, and the
// one-sided slope where that is 0/0 (k = 0 in the first band, a closed gap).
double group_speed(const Bilayer& crystal, int band, double k) noexcept;

// The reflectance |r|² at frequency f of `periods` periods of the crystal, the n1 layer first,
// seen from a medium of index n_in and ending in a medium of index n_out.
double mirror_reflectance(const Bilayer& crystal, int periods, double n_in, double n_out,
                          double f) noexcept;

// A spacer of index n_spacer and thickness `length` (the crystal's unit) between two mirrors of
// `periods` periods of the crystal each (the n1 layer next to the spacer), in a medium of index
// n_out on both sides.
struct PlanarCavity {
  Bilayer mirror;
  int periods = 0;
  double n_spacer = 1, length = 0, n_out = 1;
  // The spacing of its resonances: Λ / (2 n_spacer L).
  double free_spectral_range() const noexcept;
};

// Resonance `order` m (1, 2, ...) of the cavity, at f_m = m × free spectral range (the mirrors
// of a quarter-wave stack add no phase at its Bragg frequency).
struct CavityMode {
  double f = 0;            // resonance frequency
  double reflectance = 0;  // R of each mirror at f
  double q_decay = 0;      // ω τ for the photon lifetime τ: π m / (−ln R)
  double q_fwhm = 0;       // f over the line's full width at half maximum: m π √R / (1 − R)
  double volume = 0;       // mode length over λ/n_spacer, the mirrors' penetration included
};
CavityMode cavity_mode(const PlanarCavity& cavity, int order) noexcept;

// The emission rate of a dipole in the cavity relative to free space, along the axis (the
// Airy density of modes): (1 − R²) / (1 + R² − 2R cos δ) with δ = 2π f / free spectral range
// and R the mirrors' reflectance at f. Lorentzian peaks of height (1 + R)/(1 − R) at the
// resonances; for a constant R its mean over one free spectral range is 1.
double emission_rate(const PlanarCavity& cavity, double f) noexcept;

}  // namespace dibx::examples
