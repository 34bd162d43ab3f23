/*
 * Builds sampled data objects from arrays in memory and interpolates them linearly in one, two or
 * three dimensions. Each builder resets the object, checks the counts, allocates, sets up the
 * axes, stores samples at 1..n and pads last, because the outer cells depend on the samples. Every
 * lookup first turns a coordinate into a cell and a fraction, and the interpolators then blend the
 * corners of that cell. Evaluation by name loads a file into a temporary object and picks the
 * interpolator from its type and z_dependent.
 */
#include "symbols/userdata.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "runtime/arrays.h"
#include "runtime/error.h"
#include "runtime/files.h"
#include "runtime/markers.h"
#include "runtime/numbers.h"
#include "runtime/text.h"
#include "symbols/design_handle.h"
#include "symbols/predefined.h"
#include "symbols/symtab.h"
#include "symbols/userdata_storage.h"

namespace dibx {
namespace {

using namespace userdata_detail;

// --- interpolation -----------------------------------------------------------------------------

using Locus = UserLocus;

// The cell [i, i+1] of x on an axis of n points and the fraction within it.
Locus locate(const UserAxis& a, int n, const double* c, const double* d, double x) {
  // Clamping keeps i within 0..n, so callers can read row i + 1 without passing the padded row n +
  // 1. That is why the upper end is {n, 1.0} and not {n + 1, 0.0}.
  if (x <= a.low) return {0, 0.0};
  if (x >= a.high) return {n, 1.0};
  // Without listed coordinates the cell follows by division: low 0, inv_step 2 and x 1.25 give t
  // 2.5, hence cell 2 and fraction 0.5.
  if (!c) {
    const double t = (x - a.low) * a.inv_step;
    const int i = trunc_int(t);
    // Rounding can carry t up to n + 1 for an x just below high, and callers would then read row n
    // + 2.
    if (i > n) return {n, 1.0};
    if (i < 0) return {0, 0.0};
    return {i, t - i};
  }
  // Binary search for c[mid] <= x < c[mid + 1]; mid never exceeds n, so c[mid + 1] exists. With c
  // = 0, 1, 2, 4, 6 (n = 3) and x = 3, mid 1 fails, lo becomes 2, and mid 2 gives (3 - 2) / 2 =
  // 0.5.
  int lo = 0, hi = n;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    if (c[mid] > x) {
      hi = mid - 1;
    } else if (x < c[mid + 1]) {
      // d holds differences to the previous coordinate, so the width of cell mid is d[mid + 1].
      return {mid, (x - c[mid]) / d[mid + 1]};
    } else {
      lo = mid + 1;
    }
  }
  // Reached when no cell matched; a NaN fails both comparisons at each step and ends in the last
  // cell.
  return x < c[0] ? Locus{0, 0.0} : Locus{n, 1.0};
}

// The four weights add up to 1. Both loci must come from the clamping above, since rows and
// columns i + 1 are read unchecked.
UserCell bilinear(UserCell* const* a, Locus x, Locus y) {
  return (1 - x.f) * ((1 - y.f) * a[x.i][y.i] + y.f * a[x.i][y.i + 1]) +
         x.f * ((1 - y.f) * a[x.i + 1][y.i] + y.f * a[x.i + 1][y.i + 1]);
}

// A padded object of the given dimensions on uniform axes, ready for its samples.
bool prepare_samples(UserData* ud, int type, int dims, int nx, double xmin, double xmax, int ny,
                     double ymin, double ymax, int nz, double zmin, double zmax) {
  // The reset comes before the count check, so a rejected build does not leave the previous data
  // in ud.
  reset_keeping_boundary(ud);
  if (!valid_count(nx) || (dims >= 2 && !valid_count(ny)) || (dims == 3 && !valid_count(nz)))
    return bad_format();
  ud->type = type;
  // Two- and three-dimensional data share the _3D type codes; this flag alone tells them apart in
  // userdata_eval.
  ud->z_dependent = dims == 3;
  ud->nx = nx;
  ud->ny = dims >= 2 ? ny : 0;
  ud->nz = dims == 3 ? nz : 0;
  ud->x.min = xmin;
  ud->x.max = xmax;
  ud->y.min = ymin;
  ud->y.max = ymax;
  ud->z.min = zmin;
  ud->z.max = zmax;
  if (!allocate(ud, dims, false)) return false;
  // The axis routine gets only the axis and its count, so min and max must already be stored.
  uniform_axis(ud->x, nx);
  if (dims >= 2) uniform_axis(ud->y, ny);
  if (dims == 3) uniform_axis(ud->z, nz);
  return true;
}

// Call only after all samples are stored: with boundary 2 the padding repeats edge values. The
// status turns to OK last.
int finish_samples(UserData* ud) {
  pad(ud);
  set_status(kUserDataOk);
  return 1;
}

// Serves real and complex samples alike; assigning a double to a cell sets the imaginary part to
// 0.
template <class Sample>
int samples_1d(UserData* ud, int type, int nx, double xmin, double xmax, const Sample* samples) {
  if (!prepare_samples(ud, type, 1, nx, xmin, xmax, 0, 0, 0, 0, 0, 0)) return 0;
  for (int i = 1; i <= nx; ++i) ud->values[i] = samples[i];
  return finish_samples(ud);
}

template <class Sample>
int samples_2d(UserData* ud, int type, int nx, double xmin, double xmax, int ny, double ymin,
               double ymax, const Sample* const* samples) {
  if (!prepare_samples(ud, type, 2, nx, xmin, xmax, ny, ymin, ymax, 0, 0, 0)) return 0;
  for (int i = 1; i <= nx; ++i) {
    for (int j = 1; j <= ny; ++j) ud->grid[i][j] = samples[i][j];
  }
  return finish_samples(ud);
}

// Fills one listed axis from positions p[1..n], which must increase strictly.
bool listed_positions(UserAxis& a, int n, const double* p, double* c, double* d) {
  // Written as a negated "greater than" so that equal neighbours fail too: 0, 1, 1 stops at i = 3.
  // Equal positions would make a cell of width 0, by which locate divides. On failure c is partly
  // filled and the caller must reset the object.
  for (int i = 1; i <= n; ++i) {
    if (!std::isfinite(p[i]) || (i > 1 && !(p[i] > p[i - 1]))) return false;
    c[i] = p[i];
  }
  a.min = p[1];
  a.max = p[n];
  listed_axis(a, n, c, d);
  return true;
}

// Frees the temporary object on each return of userdata_eval, after the result has been computed.
// Initialization must come first because userdata_read keeps the boundary mode it finds.
struct UserDataOwner {
  UserData ud;
  UserDataOwner() { userdata_init(&ud); }
  ~UserDataOwner() { userdata_free(&ud); }
};

}  // namespace

// Any axis other than 0 and 1 is taken as z, which has no listed coordinates.
UserLocus userdata_locate(const UserData* ud, int axis, double coordinate) {
  if (axis == 0) return locate(ud->x, ud->nx, ud->xs, ud->dxs, coordinate);
  if (axis == 1) return locate(ud->y, ud->ny, ud->ys, ud->dys, coordinate);
  return locate(ud->z, ud->nz, nullptr, nullptr, coordinate);
}

// Uses the stored differences instead of two weights: values 2 and 6 with fraction 0.25 give 2 + 4
// * 0.25 = 3.
UserCell userdata_value1(const UserData* ud, double x) {
  if (!ud || !ud->values) return {};
  const Locus l = locate(ud->x, ud->nx, ud->xs, ud->dxs, x);
  return ud->values[l.i] + ud->differences[l.i] * l.f;
}

UserCell userdata_value2(const UserData* ud, double x, double y) {
  if (!ud || !ud->grid) return {};
  return bilinear(ud->grid, locate(ud->x, ud->nx, ud->xs, ud->dxs, x),
                  locate(ud->y, ud->ny, ud->ys, ud->dys, y));
}

UserCell userdata_value3(const UserData* ud, double x, double y, double z) {
  if (!ud || !ud->cube) return {};
  const Locus lx = locate(ud->x, ud->nx, nullptr, nullptr, x);
  const Locus ly = locate(ud->y, ud->ny, nullptr, nullptr, y);
  const Locus lz = locate(ud->z, ud->nz, nullptr, nullptr, z);
  // Interpolates in x and y within layer k; the two layers around z are then blended by lz.f.
  const auto plane = [&](int k) {
    const auto at = [&](int i, int j) { return ud->cube[i][j][k]; };
    return (1 - lx.f) * ((1 - ly.f) * at(lx.i, ly.i) + ly.f * at(lx.i, ly.i + 1)) +
           lx.f * ((1 - ly.f) * at(lx.i + 1, ly.i) + ly.f * at(lx.i + 1, ly.i + 1));
  };
  return (1 - lz.f) * plane(lz.i) + lz.f * plane(lz.i + 1);
}

UserCell userdata_eval(const char* name, double x, double y, double z, int ndim) {
  if (!name) name = "";
  UserDataOwner owner;
  UserData* ud = &owner.ud;
  if (!userdata_read(ud, expand_symbol_ref(name, nullptr))) return {};
  // The type is tested before z_dependent because a one-dimensional file may also carry
  // "Z_DEPENDENT" in its header.
  if (ud->type < OUTPUT_AMPLITUDE_3D) {
    if (ndim != 1) raise_error("userdata function expecting 1 coordinate for file=%s", name);
    return userdata_value1(ud, x);
  }
  if (!ud->z_dependent) {
    if (ndim != 2) raise_error("userdata function expecting 2 coordinates for file=%s", name);
    return userdata_value2(ud, x, y);
  }
  if (ndim != 3) raise_error("userdata function expecting 3 coordinates for file=%s", name);
  return userdata_value3(ud, x, y, z);
}

int userdata_from_samples(UserData* ud, int nx, double xmin, double xmax, const double* samples) {
  return samples_1d(ud, OUTPUT_REAL, nx, xmin, xmax, samples);
}

int userdata_from_samples(UserData* ud, int nx, double xmin, double xmax, const UserCell* samples) {
  return samples_1d(ud, OUTPUT_REAL_IMAG, nx, xmin, xmax, samples);
}

int userdata_from_samples(UserData* ud, int nx, double xmin, double xmax, int ny, double ymin,
                          double ymax, const double* const* samples) {
  return samples_2d(ud, OUTPUT_REAL_3D, nx, xmin, xmax, ny, ymin, ymax, samples);
}

int userdata_from_samples(UserData* ud, int nx, double xmin, double xmax, int ny, double ymin,
                          double ymax, const UserCell* const* samples) {
  return samples_2d(ud, OUTPUT_REAL_IMAG_3D, nx, xmin, xmax, ny, ymin, ymax, samples);
}

int userdata_from_samples(UserData* ud, int nx, double xmin, double xmax, int ny, double ymin,
                          double ymax, int nz, double zmin, double zmax,
                          const double* const* const* samples) {
  if (!prepare_samples(ud, OUTPUT_REAL_3D, 3, nx, xmin, xmax, ny, ymin, ymax, nz, zmin, zmax))
    return 0;
  for (int i = 1; i <= nx; ++i) {
    for (int j = 1; j <= ny; ++j) {
      for (int k = 1; k <= nz; ++k) ud->cube[i][j][k] = samples[i][j][k];
    }
  }
  return finish_samples(ud);
}

int userdata_from_listed_samples(UserData* ud, int nx, const double* x, const UserCell* samples) {
  reset_keeping_boundary(ud);
  if (!valid_count(nx)) return bad_format();
  ud->type = OUTPUT_REAL_IMAG;
  ud->nx = nx;
  ud->nonuniform = 1;
  if (!allocate(ud, 1, true)) return 0;
  // The arrays are already allocated here, so bad positions reset ud rather than leave it half
  // built.
  if (!listed_positions(ud->x, nx, x, ud->xs, ud->dxs)) {
    reset_keeping_boundary(ud);
    return bad_format();
  }
  for (int i = 1; i <= nx; ++i) ud->values[i] = samples[i];
  return finish_samples(ud);
}

int userdata_from_listed_samples(UserData* ud, int nx, const double* x, int ny, const double* y,
                                 const UserCell* const* samples) {
  reset_keeping_boundary(ud);
  if (!valid_count(nx) || !valid_count(ny)) return bad_format();
  ud->type = OUTPUT_REAL_IMAG_3D;
  ud->nx = nx;
  ud->ny = ny;
  ud->nonuniform = 1;
  if (!allocate(ud, 2, true)) return 0;
  if (!listed_positions(ud->x, nx, x, ud->xs, ud->dxs) ||
      !listed_positions(ud->y, ny, y, ud->ys, ud->dys)) {
    reset_keeping_boundary(ud);
    return bad_format();
  }
  for (int i = 1; i <= nx; ++i) {
    for (int j = 1; j <= ny; ++j) ud->grid[i][j] = samples[i][j];
  }
  return finish_samples(ud);
}

}  // namespace dibx
