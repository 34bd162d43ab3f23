// The launch profiles of two-dimensional runs: a file, a slab mode, a Gaussian, a rectangle
// and a sum of modes, normalised, scaled and tilted.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <new>
#include <numbers>
#include <span>
#include <vector>

#include "circuit/component.h"
#include "fdtd/launch.h"
#include "fdtd/launch_record.h"
#include "fdtd/sim_params.h"
#include "fdtd/sim_settings.h"
#include "geometry/component_props.h"
#include "geometry/extent.h"
#include "runtime/error.h"
#include "runtime/files.h"
#include "runtime/markers.h"
#include "runtime/numbers.h"
#include "runtime/text.h"
#include "symbols/codes.h"
#include "symbols/design_handle.h"
#include "symbols/random.h"
#include "symbols/slab.h"
#include "symbols/userdata.h"

namespace dibx {
namespace {

constexpr double kPi = std::numbers::pi;

using Complex = std::complex<double>;

// --- profiles ---------------------------------------------------------------------------------

// The grid's span |x[nx] - x[1]|, and the uniform spacing (1 on a one-point grid).
double span(int nx, const double* x) noexcept { return nx < 2 ? 0 : std::fabs(x[nx] - x[1]); }
double spacing(int nx, const double* x) noexcept { return nx < 2 ? 1 : span(nx, x) / (nx - 1); }

// Sum of |field|^2 times the grid weights (uniform, or by neighbours on a non-uniform grid).
double grid_power(int nx, const double* x, const Complex* field) {
  // The symbols decide which weights are used; the spacing of x itself is not examined.
  const bool nonuniform =
      sym_get_int("grid_nonuniform", 0) != 0 || sym_get_int("fdtd_nonuniform", 0) != 0;
  double sum = 0;
  if (!nonuniform || nx < 2) {
    for (int i = 1; i <= nx; ++i) sum += std::norm(field[i]);
    return sum * spacing(nx, x);
  }
  // An interior point weighs half the distance between its neighbours: with x = 0, 1, 3 the middle
  // point weighs 1.5.
  for (int i = 1; i <= nx; ++i) {
    const double lo = x[i > 1 ? i - 1 : 1], hi = x[i < nx ? i + 1 : nx];
    const double w = (i > 1 && i < nx) ? std::fabs(hi - lo) / 2 : std::fabs(hi - lo);
    sum += std::norm(field[i]) * w;
  }
  return sum;
}

// Cosine and sine of the launch tilt (1, 0 untilted).
void tilt(const LaunchState& s, double& c, double& sn) noexcept {
  c = 1, sn = 0;
  if (s.launch_tilt != 0)
    c = std::cos(s.launch_angle * kDegree), sn = std::sin(s.launch_angle * kDegree);
}

// The symmetric-slab mode m over the grid (not normalized); false, with the two-spike field,
// when the mode is not guided.
bool slab_profile(const LaunchState& s, int m, int nx, const double* x, Complex* field,
                  double& neff) {
  double c, sn;
  tilt(s, c, sn);
  const double k0 = sim_params().k0;
  const double n_clad = s.launch_background_index;
  const double n_core = n_clad + s.launch_delta;
  // The width shrinks by the same cosine as u below, so the core still covers launch_width along x
  // whatever the tilt.
  const double w = s.launch_width * c;
  const double h = w / 2;
  const double r = (n_core / n_clad) * (n_core / n_clad);
  // Half a percent of the mean grid spacing: 101 points over a span of 10 give 0.0005. A TM point
  // this close to the core edge counts as lying on it.
  const double t = nx < 2 ? 0 : 0.005 * span(nx, x) / (nx - 1);
  const int p = s.launch_polarization;
  const SlabMode mode = slab_modes(p, m, k0, n_clad, n_clad, n_core, w);
  // A negative b means the mode is not guided. neff is not touched, so the caller keeps the value
  // it passed in.
  if (mode.b < 0) {
    for (int i = 1; i <= nx; ++i) field[i] = 0;
    field[1] = field[nx] = 1;
    return false;
  }
  neff = mode.neff;
  const bool odd = (m % 2) != 0;
  const bool tm = p == 1;
  double edge = odd ? std::sin(mode.kappa * h) : std::cos(mode.kappa * h);
  // The TM field jumps at the core edge by the squared index ratio r, so edge becomes the value
  // just outside. A point on the edge takes the mean of both sides: with r = 2.25 and 0.4 inside,
  // edge is 0.9 and edge_mean 0.65.
  if (tm) edge *= r;
  const double edge_mean = (1 / r + 1) * 0.5 * edge;
  const double phase_k = mode.beta * sn;
  for (int i = 1; i <= nx; ++i) {
    const double u = c * (x[i] - s.launch_position);
    const double au = std::fabs(u);
    double v;
    if (tm && std::fabs(au - h) < t) {
      v = (odd && u < 0) ? -edge_mean : edge_mean;
    } else if (au <= h) {
      v = odd ? std::sin(mode.kappa * u) : std::cos(mode.kappa * u);
    } else {
      // The decay starts from the edge value, which belongs to the positive side; an odd mode
      // flips it on the negative side.
      v = edge * std::exp(-mode.gamma_s * (au - h));
      if (odd && u < 0) v = -v;
    }
    field[i] = v;
    if (s.launch_tilt != 0) field[i] *= std::polar(1.0, phase_k * (x[i] - s.launch_position));
  }
  return true;
}

// Samples the file's field around the launch position and resolves the effective index. A failed
// read or a file that is not 2D returns before any point is written, leaving the zeros set by
// launch_profile_2d. Release frees the user data on each of these paths.
double file_profile(const LaunchState& s, int nx, const double* x, Complex* field) {
  UserData ud;
  userdata_init(&ud);
  struct Release {
    UserData* ud;
    ~Release() { userdata_free(ud); }
  } release{&ud};
  double neff = s.launch_neff;
  if (!userdata_read(&ud, s.launch_file)) return neff;
  if (ud.type >= OUTPUT_AMPLITUDE_3D) {
    raise_error("invalid input file - not 2D.");
    return neff;
  }
  if (!is_not_given(ud.extra[0])) neff = ud.extra[0];
  // The design's own index outranks the file's: for launch 1 with 1.45 in the file, a launch_neff
  // symbol of 1.5 gives 1.5, and without the symbol 1.45 stays. This must be settled before kx,
  // which tilts the phase with it.
  if (s.current == 1) {
    neff = sym_get_double("launch_neff", neff);
  } else if (!is_not_given(launch_record_neff())) {
    neff = launch_record_neff();
  }
  double c, sn;
  tilt(s, c, sn);
  const double kx = sim_params().k0 * neff * sn;
  for (int i = 1; i <= nx; ++i) {
    const double d = x[i] - s.launch_position;
    field[i] = userdata_value1(&ud, c * d);
    if (s.launch_tilt != 0) field[i] *= std::polar(1.0, kx * d);
  }
  return neff;
}

// Half the launch width as seen across the tilted axis. Zero becomes a tiny positive width because
// gaussian_profile and the tests on it need a usable divisor; a point exactly at the launch
// position then still gets 1.
double half_width(const LaunchState& s, double c) noexcept {
  const double h = s.launch_width * c / 2;
  return h == 0 ? 1e-10 : h;
}

// The cosine cancels in a, so the amplitude falls to 1/e at launch_width / 2 from the launch
// position along x, tilted or not.
void gaussian_profile(const LaunchState& s, int nx, const double* x, Complex* field) {
  double c, sn;
  tilt(s, c, sn);
  const double h = half_width(s, c);
  const double kx = sim_params().k0 * s.launch_neff * sn;
  for (int i = 1; i <= nx; ++i) {
    const double d = x[i] - s.launch_position;
    const double a = c * d / h;
    field[i] = std::exp(-a * a);
    if (s.launch_tilt != 0) field[i] *= std::polar(1.0, kx * d);
  }
}

// Skips the draws of the random sets before `s.random_set`, `per_set` draws each. The
// generator cannot jump ahead (its shuffle table follows every draw), so a set number that
// would skip more than kMaxSkippedRandomDraws draws raises kRandomSetTooLarge.
void skip_random_sets(const LaunchState& s, double per_set, int& seed) {
  // The product is formed in double, so a large set number cannot overflow an int before it is
  // compared with the limit. Set 0 and negative sets skip nothing.
  const double draws = s.random_set * per_set;
  if (!(draws > 0)) return;
  if (draws > kMaxSkippedRandomDraws) {
    raise_error(kRandomSetTooLarge, s.random_set, kMaxSkippedRandomDraws);
    return;
  }
  for (long k = 0; k < static_cast<long>(draws); ++k) launch_random(seed);
}

// With random_amplitude each point inside the width takes one draw and points outside take none.
// The draws per set are therefore estimated from the grid: width 2 untilted on 101 points over a
// span of 10 gives round(20.2) = 20, and random_set 3 skips 60.
void rectangle_profile(const LaunchState& s, int nx, const double* x, Complex* field) {
  double c, sn;
  tilt(s, c, sn);
  const double h = half_width(s, c);
  const double kx = sim_params().k0 * s.launch_neff * sn;
  int seed = -1;
  if (s.random_amplitude != 0 && nx >= 2) {
    skip_random_sets(s, std::round(2 * h * nx / span(nx, x)), seed);
  }
  // fdtd_launch_phase_ref outranks launch_phase_ref. A nonzero value measures the tilt phase from
  // x = 0 instead of from the launch position, which shifts the whole profile by a constant phase.
  const bool phase_ref =
      sym_get_int("fdtd_launch_phase_ref", sym_get_int("launch_phase_ref", 0)) != 0;
  for (int i = 1; i <= nx; ++i) {
    const double d = x[i] - s.launch_position;
    if (std::fabs(c * d) > h) {
      field[i] = 0;
      continue;
    }
    field[i] = s.random_amplitude != 0 ? launch_random(seed) : 1.0;
    if (s.launch_tilt != 0) field[i] *= std::polar(1.0, kx * (phase_ref ? x[i] : d));
  }
}

// Sum of the guided modes of the first range, each at unit power on the grid and with a random
// phase; modes that are not guided are left out.
void multimode_profile(const LaunchState& s, int nx, const double* x, Complex* field) {
  const double k0 = sim_params().k0;
  const double n_clad = s.launch_background_index;
  const double n_core = n_clad + s.launch_delta;
  const double na2 = n_core * n_core - n_clad * n_clad;
  // Estimates how many modes the slab can guide, so that an open range does not run to kAllModes.
  // With k0 = 4, width 5 and na2 = 0.25 this is round(3.18) = 3, and the range 0 to 32767 becomes
  // 0 to 3. A negative na2 counts as zero.
  const double limit = std::round(k0 * s.launch_width * std::sqrt(std::max(na2, 0.0)) / kPi);
  const int cap = limit < kAllModes ? static_cast<int>(std::max(limit, 0.0)) : kAllModes;
  const int first = std::min(s.mode_range.first, cap);
  const int last = std::min(s.mode_range.last, cap);
  const int step = std::max(s.mode_range.step, 1);
  for (int i = 1; i <= nx; ++i) field[i] = 0;
  if (first > last) return;
  int seed = -1;
  // One draw per mode in the range, matching the loop below: 0 to 10 by 3 visits 0, 3, 6 and 9,
  // and 10 / 3 + 1 is 4.
  skip_random_sets(s, (last - first) / step + 1, seed);
  std::vector<Complex> mode(static_cast<std::size_t>(nx) + 1);
  for (int m = first; m <= last; m += step) {
    double neff = 0;
    // Drawn before the mode is tested, so a mode that is not guided still uses up its number and
    // the later modes keep their phases.
    const double r = launch_random(seed);
    if (!slab_profile(s, m, nx, x, mode.data(), neff)) continue;
    const double power = grid_power(nx, x, mode.data());
    if (!(power > 0)) continue;
    const Complex scale = std::polar(1 / std::sqrt(power), 2 * kPi * r);
    for (int i = 1; i <= nx; ++i) field[i] += scale * mode[i];
  }
}

// Normalization, then power and phase.
void finish_profile(const LaunchState& s, int nx, const double* x, Complex* field, double neff) {
  // Normalization 1 brings the peak magnitude to 1, 2 works on the grid power, and other values
  // leave the field as it is.
  double norm = 0;
  if (s.launch_normalization == 1) {
    for (int i = 1; i <= nx; ++i) norm = std::max(norm, std::norm(field[i]));
    norm = std::sqrt(norm);
  } else if (s.launch_normalization == 2) {
    norm = std::sqrt(grid_power(nx, x, field));
    // Makes grid power times neff equal 1 instead of grid power alone. For power 4 and neff 2.25
    // the norm is 2 * 1.5 = 3, leaving a power of 4/9.
    if (sym_get_int("launch_norm_mode", 1) != 0 && neff > 0) norm *= std::sqrt(neff);
  }
  // An all-zero field has norm 0 and must skip the division, which would turn it into NaN.
  if (norm > 0 && std::isfinite(norm)) {
    for (int i = 1; i <= nx; ++i) field[i] /= norm;
  }
  // Applied after normalization so that launch_power scales the normalized field: power 4 doubles
  // the amplitude. A negative power gives a zero field.
  if (s.launch_power != 1 || s.launch_phase != 0) {
    const Complex factor =
        std::polar(std::sqrt(std::max(s.launch_power, 0.0)), s.launch_phase * kDegree);
    for (int i = 1; i <= nx; ++i) field[i] *= factor;
  }
}

}  // namespace

// Works on whatever launch the shared state describes, so launch_select must come first. The slab
// mode and the file may replace the state's neff; the other types return it unchanged.
double launch_profile_2d(int nx, const double* x, Complex* field) {
  LaunchState& s = launch_state();
  for (int i = 1; i <= nx; ++i) field[i] = 0;
  s.neff_supplied = 0;
  if (nx < 1) return s.launch_neff;
  double neff = s.launch_neff;
  switch (s.launch_type) {
    case LAUNCH_FILE:
      neff = file_profile(s, nx, x, field);
      break;
    case LAUNCH_WGMODE:
      if (!slab_profile(s, s.launch_mode, nx, x, field, neff)) {
        raise_error("launch mode does not exist.");
      }
      break;
    case LAUNCH_GAUSSIAN:
      gaussian_profile(s, nx, x, field);
      break;
    case LAUNCH_RECTANGLE:
      rectangle_profile(s, nx, x, field);
      break;
    case LAUNCH_MULTIMODE:
      multimode_profile(s, nx, x, field);
      break;
    default:
      raise_error("Launch_Type %d not implemented for 2D.", s.launch_type);
      return neff;
  }
  finish_profile(s, nx, x, field, neff);
  // A slab mode's index is computed by the mode solver, so the symbol does not count as its
  // source.
  if (s.launch_type != LAUNCH_WGMODE && sym_exists("launch_neff")) s.neff_supplied = 1;
  return neff;
}

// Launch 1 is written straight into field and the others are added to it through a work array.
// Each launch is selected just before its profile is made, and the last one remains current on
// return. If the work array cannot be allocated, field holds launch 1 alone.
void launch_field_2d(int nx, const double* x, Complex* field, double z) {
  launch_select(1, z);
  launch_profile_2d(nx, x, field);
  const int count = launch_count();
  if (count < 2 || nx < 1) return;
  std::vector<Complex> work;
  try {
    work.resize(static_cast<std::size_t>(nx) + 1);
  } catch (const std::bad_alloc&) {
    report_out_of_memory();
    return;
  }
  for (int k = 2; k <= count; ++k) {
    launch_select(k, z);
    launch_profile_2d(nx, x, work.data());
    for (int i = 1; i <= nx; ++i) field[i] += work[i];
  }
}

}  // namespace dibx
