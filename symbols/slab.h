// Guided modes of a three-layer slab waveguide (cover, film, substrate).
#pragma once

namespace dibx {

struct SlabMode {
  double b;        // normalised index in [0, 1); -1 when the mode is not guided
  double neff;     // effective index; the substrate index when not guided
  double beta;     // propagation constant k0 * neff
  double kappa;    // transverse wavenumber in the film
  double gamma_s;  // decay constant in the substrate
  double gamma_c;  // decay constant in the cover
};

// Mode m (0, 1, ...) of polarisation pol (0 TE, anything else TM) at vacuum wavenumber k0
// (2*pi/wavelength, inverse length units of d), cover index nc, substrate index ns, film index
// nf and film thickness d. Without a guided mode (nf <= ns, d = 0, or cut off) neff = ns and
// kappa = gamma_s = gamma_c = 0.
SlabMode slab_modes(int pol, int m, double k0, double nc, double ns, double nf, double d);

}  // namespace dibx
