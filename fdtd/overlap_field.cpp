/*
 * Prepares the mode fields that overlap time monitors project onto and evaluates them on a
 * caller's grid. A field arrives in one of two ways: build_test_field reads mode files into a
 * given TestFieldInfo, while the shared setters wrap solver arrays in one field owned by the
 * monitor set, to which monitors without a field of their own point. The sampling methods fetch a
 * monitor's field through test_field and give zeros with neff 1 when there is none. Positions and
 * samples are indexed from 1. In overlap_line and overlap_plane, magnetic components that were not
 * supplied follow from the electric ones and neff.
 */
#include "fdtd/overlap_field.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "fdtd/field_file.h"
#include "fdtd/time_monitor.h"
#include "runtime/error.h"
#include "runtime/files.h"
#include "runtime/markers.h"
#include "runtime/text.h"
#include "symbols/design_handle.h"

namespace dibx {
namespace {

using Complex = std::complex<double>;
// Size of the buffers handed to companion_mode_file, which writes up to this bound without being
// told the size; shrinking a buffer alone would let it overrun.
constexpr std::size_t kNameSize = 256;

bool empty(const char* name) noexcept { return name == nullptr || name[0] == '\0'; }

// New mode data filled by fill(ud), which returns 1 on success; null after a failure (also
// when the failure is raised through a trap).
template <class Fill>
UserData* new_mode_data(Fill&& fill) {
  struct Release {
    void operator()(UserData* ud) const noexcept {
      userdata_free(ud);
      delete ud;
    }
  };
  // Owns the data until fill succeeds, so both a zero return and an exception thrown by fill free
  // the contents and the object. After release() the caller owns it.
  std::unique_ptr<UserData, Release> ud(new UserData);
  userdata_init(ud.get());
  return fill(ud.get()) ? ud.release() : nullptr;
}

// Mode data read from `name`: line data in two dimensions, a plane in three. Null after a
// failed read (reported by the reader).
UserData* read_mode(const char* name, int dimension) {
  return new_mode_data([&](UserData* ud) {
    return dimension == 3 ? read_field_file(name, ud, 0, 1)
                          : read_field_data(expand_symbol_ref(name, nullptr), ud);
  });
}

// Reads each non-empty name into its slot; the info keeps whatever was read when a reader
// error leaves this function.
void read_modes(TestFieldInfo* info, int dimension, const char* ex, const char* ey, const char* hx,
                const char* hy) {
  // The two arrays run in parallel: position k of the names must match position k of the slots.
  const char* names[] = {ex, ey, hx, hy};
  UserData** slots[] = {&info->ex, &info->ey, &info->hx, &info->hy};
  for (int k = 0; k < 4; ++k) {
    if (!empty(names[k])) *slots[k] = read_mode(names[k], dimension);
  }
}

// Relies on the order of the output type codes: OUTPUT_AMPLITUDE_3D and the codes above it count
// as planes. Null is not a plane.
bool is_plane(const UserData* ud) noexcept {
  return ud != nullptr && ud->type >= OUTPUT_AMPLITUDE_3D;
}

// Compares each gap in p[1..n] with the mean gap, to a relative tolerance of 1e-9. Positions 0, 1,
// 2.1 have a mean gap of 1.05, so the first gap of 1 is off by 0.05 and the axis is not uniform.
// One or two points count as uniform.
bool is_uniform(int n, const double* p) noexcept {
  if (n < 3) return true;
  const double step = (p[n] - p[1]) / (n - 1);
  for (int i = 2; i <= n; ++i) {
    if (std::fabs(p[i] - p[i - 1] - step) > 1e-9 * std::fabs(step)) return false;
  }
  return true;
}

// Line data from samples at positions pos[1..n]: uniform axes when the positions are evenly
// spaced, listed ones otherwise. Null after a reported error.
UserData* line_data(int n, const double* pos, const Complex* samples) {
  return new_mode_data([&](UserData* ud) {
    // The uniform form keeps just the end positions and the count, which is why evenness has to be
    // established first.
    return is_uniform(n, pos) ? userdata_from_samples(ud, n, pos[1], pos[n], samples)
                              : userdata_from_listed_samples(ud, n, pos, samples);
  });
}

UserData* plane_data(int nu, const double* u, int nv, const double* v,
                     const Complex* const* samples) {
  return new_mode_data([&](UserData* ud) {
    // Both axes must be even for the compact form; one uneven axis makes both listed.
    return is_uniform(nu, u) && is_uniform(nv, v)
               ? userdata_from_samples(ud, nu, u[1], u[nu], nv, v[1], v[nv], samples)
               : userdata_from_listed_samples(ud, nu, u, nv, v, samples);
  });
}

// Positions relative to `origin`, in the same 1-based layout; element 0 is padding and stays 0.
std::vector<double> shifted(int n, const double* p, double origin) {
  std::vector<double> out(static_cast<std::size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) out[i] = p[i] - origin;
  return out;
}

}  // namespace

// `field` normally repeats one of the component pointers, so pointers already released are skipped
// to avoid freeing the same data twice.
void free_test_field(TestFieldInfo* info) noexcept {
  if (info == nullptr) return;
  UserData* seen[4] = {};
  UserData* parts[] = {info->ex, info->ey, info->hx, info->hy, info->field};
  int count = 0;
  for (UserData* ud : parts) {
    if (ud == nullptr || std::find(seen, seen + count, ud) != seen + count) continue;
    // Four entries are enough: the fifth pointer is the last one examined and need not be
    // remembered.
    if (count < 4) seen[count++] = ud;
    userdata_free(ud);
    delete ud;
  }
  delete info;
}

void TestFieldDeleter::operator()(TestFieldInfo* info) const noexcept { free_test_field(info); }

// An empty `out` is the normal answer for "no companion". The file methods pass it on to
// read_modes, which skips empty names and leaves the slot null.
char* companion_mode_file(const char* name, char* out) {
  std::string text = expand_symbol_ref(empty(name) ? "" : name, nullptr);
  out[0] = '\0';
  std::string result;
  // Text after the matched suffix is dropped along with it: "wg.m00" becomes "wg.mh0", or "wg.me0"
  // when the first is not found.
  if (const std::size_t at = text.find(".m00"); at != std::string::npos) {
    result = text.substr(0, at) + ".mh0";
    if (data_file_exists(result.c_str()) == 0) result = text.substr(0, at) + ".me0";
  } else {
    const char* from[] = {".n00", ".mh0", ".nh0"};
    const char* to[] = {".nh0", ".m00", ".n00"};
    // The patterns are tried in order and the first match ends the search, so "wg.mh0" gives
    // "wg.m00" and "wg.nh0" gives "wg.n00".
    for (int k = 0; k < 3 && result.empty(); ++k) {
      if (const std::size_t p = text.find(from[k]); p != std::string::npos) {
        result = text.substr(0, p) + to[k];
      }
    }
  }
  // The ".me0" fallback and the table results have not been looked up yet, so existence is checked
  // here for every candidate.
  if (!result.empty() && data_file_exists(result.c_str()) != 0) {
    copy_bounded(out, kNameSize, result);
  }
  return out;
}

int SetTestFieldInfoNew(TestFieldInfo* info, int dimension, int polarization, const char* ex_file,
                        const char* ey_file, const char* hx_file, const char* hy_file) {
  info->polarization = polarization;
  // Declared at function scope because `minor` or `hx_file` may point into it until read_modes has
  // finished.
  char companion[kNameSize];
  if (dimension != 3) {
    const bool te = polarization == 0;
    const char* major = te ? ey_file : hy_file;
    const char* minor = te ? hx_file : ex_file;
    if (empty(major)) {
      raise_error(te ? "For 2D TE Polarization need to at least specify Ey' file for overlap."
                     : "For 2D TM Polarization need to at least specify Hy' file for overlap.");
      return 0;
    }
    // An explicit minor file takes precedence; the companion is looked for just when none is
    // named.
    if (empty(minor)) minor = companion_mode_file(major, companion);
    read_modes(info, dimension, nullptr, major, minor, nullptr);
    // An alias, not a second object: free_test_field depends on this kind of sharing being
    // detected by pointer.
    info->field = info->ey;
  } else {
    if (empty(ex_file) && empty(ey_file)) {
      raise_error("For 3D file overlap need to at least specify either Ex' or Ey' files.");
      return 0;
    }
    char companion_y[kNameSize];
    // The magnetic names cross over: Hx' pairs with Ey' and Hy' with Ex'. When an electric name is
    // empty, its companion comes out empty too.
    if (empty(hx_file)) hx_file = companion_mode_file(ey_file, companion);
    if (empty(hy_file)) hy_file = companion_mode_file(ex_file, companion_y);
    read_modes(info, dimension, ex_file, ey_file, hx_file, hy_file);
    UserData* first = polarization == 0 ? info->ex : info->ey;
    UserData* second = polarization == 0 ? info->ey : info->ex;
    // The polarization picks the preferred component, and the other one stands in when just that
    // one was read.
    info->field = first != nullptr ? first : second;
  }
  if (info->field == nullptr) {
    raise_error("internal error in SetTestFieldInfoNew");
    return 0;
  }
  // A plane used in a two-dimensional run gets index 1 without its header being consulted, so such
  // a file needs no effective index.
  if (dimension != 3 && is_plane(info->field)) {
    info->neff = 1.0;
    return 1;
  }
  info->neff = info->field->extra[0];
  if (is_not_given(info->neff)) {
    raise_error("mode file has no Neff");
    return 0;
  }
  return 1;
}

// Differs from SetTestFieldInfoNew in that the generic names fill in for empty component names and
// that having no field at all counts as success.
int SetTestFieldInfo(TestFieldInfo* info, int dimension, int polarization, const char* file,
                     const char* file_minor, const char* ex_file, const char* ey_file,
                     const char* hx_file, const char* hy_file) {
  info->polarization = polarization;
  char companion[kNameSize], companion_y[kNameSize];
  const char* field_name = nullptr;
  if (dimension != 3) {
    const char* major = !empty(ey_file) ? ey_file : file;
    const char* minor = !empty(hx_file) ? hx_file : companion_mode_file(major, companion);
    read_modes(info, dimension, nullptr, major, minor, nullptr);
    info->field = info->ey;
    field_name = major;
  } else {
    const bool te = polarization == 0;
    // The generic names must be resolved before the companions below, which are derived from the
    // final Ex' and Ey' names. For TE, `file` supplies Ex' and `file_minor` Ey'; for TM they swap.
    if (empty(ex_file)) ex_file = te ? file : file_minor;
    if (empty(ey_file)) ey_file = te ? file_minor : file;
    if (empty(hx_file)) hx_file = companion_mode_file(ey_file, companion);
    if (empty(hy_file)) hy_file = companion_mode_file(ex_file, companion_y);
    read_modes(info, dimension, ex_file, ey_file, hx_file, hy_file);
    info->field = te ? info->ex : info->ey;
    field_name = te ? ex_file : ey_file;
  }
  // Success without a field: neff keeps the value the caller gave it.
  if (info->field == nullptr) return 1;
  if (dimension != 3 && is_plane(info->field)) {
    info->neff = 1.0;
    return 1;
  }
  info->neff = info->field->extra[0];
  if (is_not_given(info->neff)) {
    raise_error("mode file %s has no Neff", expand_symbol_ref(field_name, nullptr));
    return 0;
  }
  return 1;
}

int build_test_field(TestFieldInfo* info, int dimension, int polarization, const char* monitor_file,
                     const char* monitor_file_minor, const char* monitor_file_ex,
                     const char* monitor_file_ey, const char* monitor_file_hx,
                     const char* monitor_file_hy) {
  // The symbol decides which method runs and whether the two generic file names are accepted or
  // rejected.
  if (sym_get_int("fdtd_monitorfile_logic", 1) != 0) {
    if (!empty(monitor_file) || !empty(monitor_file_minor)) {
      raise_error(
          "The monitor_file method is no longer supported.\nPlease use the overlap data option "
          "in the time monitor dialog.");
      return 0;
    }
    return SetTestFieldInfoNew(info, dimension, polarization, monitor_file_ex, monitor_file_ey,
                               monitor_file_hx, monitor_file_hy);
  }
  return SetTestFieldInfo(info, dimension, polarization, monitor_file, monitor_file_minor,
                          monitor_file_ex, monitor_file_ey, monitor_file_hx, monitor_file_hy);
}

// --- the monitor set's shared test field and sampling ----------------------------------------

double monitor_coordinate(const TimeMonitor& m) noexcept {
  // Position of the monitor along its own transverse axis, with phi in degrees. The listed right
  // angles return x or z as stored, without a sign change; other angles use the formula, so phi
  // 30, x 2, z 1 gives about 1.232.
  const double phi = m.phi;
  if (phi == 0 || phi == 180 || phi == -180) return m.x;
  if (phi == 90 || phi == -90) return m.z;
  const double a = phi * 0.017453292519943295;
  return std::cos(a) * m.x - std::sin(a) * m.z;
}

// The result stays owned by the monitor or the set; null tells the sampling methods to deliver
// zeros.
const TestFieldInfo* TimeMonitorSet::test_field(int i) const noexcept {
  const TimeMonitor* m = at(i);
  return m != nullptr ? m->overlap : nullptr;
}

// Takes ownership of `info` and makes it the set's shared field, stamped with the set's
// polarization.
void TimeMonitorSet::adopt_shared(TestFieldPtr info, double neff) {
  info->polarization = polarization;
  info->neff = neff;
  for (int i = 1; i <= count; ++i) {
    TimeMonitor& m = monitors[i];
    // Has to run while shared_ still holds the old field: monitors pointing to it are recognised
    // by address and moved over before it is released. A monitor with a different field keeps it.
    if (m.overlap == nullptr || m.overlap == shared_.get()) m.overlap = info.get();
  }
  shared_ = std::move(info);  // releases the previous shared field
  shared_overlap = shared_.get();
}

// The new field is complete before adopt_shared runs, so a return of 0 leaves the previous shared
// field in place. Positions are stored relative to `origin`: with origin 5, a sample at 5 lands at
// 0.
int TimeMonitorSet::set_shared_test_field(int n, const double* u, const Complex* major,
                                          const Complex* companion, double neff, double origin) {
  if (n < 1 || u == nullptr || major == nullptr) return 0;
  const std::vector<double> pos = shifted(n, u, origin);
  // Value initialisation nulls the component pointers, so a partly built field can be released on
  // the early returns.
  TestFieldPtr info(new TestFieldInfo{});
  info->ey = line_data(n, pos.data(), major);
  if (info->ey == nullptr) return 0;
  if (companion != nullptr) {
    info->hx = line_data(n, pos.data(), companion);
    if (info->hx == nullptr) return 0;
  }
  info->field = info->ey;
  adopt_shared(std::move(info), neff);
  return 1;
}

// Plane counterpart of set_shared_test_field, with the same guarantee that a failure keeps the old
// field.
int TimeMonitorSet::set_shared_test_field_3d(int nu, int nv, const double* u, const double* v,
                                             const Complex* const* ex, const Complex* const* ey,
                                             const Complex* const* hx, const Complex* const* hy,
                                             double neff, double origin_u, double origin_v,
                                             int use_ey) {
  if (nu < 1 || nv < 1 || u == nullptr || v == nullptr) return 0;
  const std::vector<double> pu = shifted(nu, u, origin_u), pv = shifted(nv, v, origin_v);
  TestFieldPtr info(new TestFieldInfo{});
  const Complex* const* sources[] = {ex, ey, hx, hy};
  UserData** slots[] = {&info->ex, &info->ey, &info->hx, &info->hy};
  for (int k = 0; k < 4; ++k) {
    // A component that is not given leaves its slot null; for Hx' and Hy', overlap_plane then
    // derives the values.
    if (sources[k] == nullptr) continue;
    *slots[k] = plane_data(nu, pu.data(), nv, pv.data(), sources[k]);
    if (*slots[k] == nullptr) return 0;
  }
  // There is no fallback to the other component, so the caller must pass the array that use_ey
  // selects.
  info->field = use_ey != 0 ? info->ey : info->ex;
  adopt_shared(std::move(info), neff);
  return 1;
}

// Each output may be null to skip it, while neff is set in any case. The arrays must hold n + 1
// elements, since filling starts at 1.
void TimeMonitorSet::overlap_line(int i, int n, const double* u, Complex* e_out, Complex* h_out,
                                  double& neff, int absolute) const {
  const TestFieldInfo* t = test_field(i);
  neff = t != nullptr ? t->neff : 1.0;
  // Field data is centred on the monitor, so its coordinate is subtracted from the points unless
  // `absolute` is set.
  const double c = (t != nullptr && absolute == 0) ? monitor_coordinate(monitors[i]) : 0;
  // Sign of the companion when it is derived as s * neff * major: with neff 1.5 and a major value
  // of 2, TE gives -3 and TM gives 3.
  const double s = (t != nullptr && t->polarization != 0) ? 1 : -1;
  for (int k = 1; k <= n; ++k) {
    const Complex e = t != nullptr ? userdata_value1(t->ey, u[k] - c) : Complex();
    if (e_out != nullptr) e_out[k] = e;
    if (h_out != nullptr) {
      h_out[k] = t == nullptr       ? Complex()
                 : t->hx != nullptr ? userdata_value1(t->hx, u[k] - c)
                                    : s * neff * e;
    }
  }
}

// Samples `field`, the single component chosen when the test field was built, instead of the major
// and companion pair.
void TimeMonitorSet::overlap_line_field(int i, int n, const double* u, Complex* out, double& neff,
                                        int absolute) const {
  const TestFieldInfo* t = test_field(i);
  neff = t != nullptr ? t->neff : 1.0;
  if (out == nullptr) return;
  const double c = (t != nullptr && absolute == 0) ? monitor_coordinate(monitors[i]) : 0;
  for (int k = 1; k <= n; ++k)
    out[k] = t != nullptr ? userdata_value1(t->field, u[k] - c) : Complex();
}

// Outputs are indexed [k][m], with k along u and m along v, and any of the four may be null.
void TimeMonitorSet::overlap_plane(int i, int nu, int nv, const double* u, const double* v,
                                   Complex** ex_out, Complex** ey_out, Complex** hx_out,
                                   Complex** hy_out, double& neff, int absolute) const {
  const TestFieldInfo* t = test_field(i);
  neff = t != nullptr ? t->neff : 1.0;
  const bool relative = t != nullptr && absolute == 0;
  const double c = relative ? monitor_coordinate(monitors[i]) : 0;
  // The second axis is vertical, so it is shifted by the monitor's y regardless of phi.
  const double y0 = relative ? monitors[i].y : 0;
  for (int k = 1; k <= nu; ++k) {
    for (int m = 1; m <= nv; ++m) {
      Complex ex, ey, hx, hy;
      if (t != nullptr) {
        const double a = u[k] - c, b = v[m] - y0;
        ex = userdata_value2(t->ex, a, b);
        ey = userdata_value2(t->ey, a, b);
        // Plane-wave relation for absent magnetic data: with neff 1.5, ey 2 and ex 4, hx becomes
        // -3 and hy becomes 6.
        hx = t->hx != nullptr ? userdata_value2(t->hx, a, b) : -neff * ey;
        hy = t->hy != nullptr ? userdata_value2(t->hy, a, b) : neff * ex;
      }
      if (ex_out != nullptr) ex_out[k][m] = ex;
      if (ey_out != nullptr) ey_out[k][m] = ey;
      if (hx_out != nullptr) hx_out[k][m] = hx;
      if (hy_out != nullptr) hy_out[k][m] = hy;
    }
  }
}

// Single-component version of overlap_plane, using the same shifts; neff is delivered even when
// `out` is null.
void TimeMonitorSet::overlap_plane_field(int i, int nu, int nv, const double* u, const double* v,
                                         Complex** out, double& neff, int absolute) const {
  const TestFieldInfo* t = test_field(i);
  neff = t != nullptr ? t->neff : 1.0;
  if (out == nullptr) return;
  const bool relative = t != nullptr && absolute == 0;
  const double c = relative ? monitor_coordinate(monitors[i]) : 0;
  const double y0 = relative ? monitors[i].y : 0;
  for (int k = 1; k <= nu; ++k) {
    for (int m = 1; m <= nv; ++m) {
      out[k][m] = t != nullptr ? userdata_value2(t->field, u[k] - c, v[m] - y0) : Complex();
    }
  }
}

// Evaluates Ey' at the points as given, with no shift to the monitor's position.
void TimeMonitorSet::overlap_total(int i, int nu, int nv, const double* u, const double* v,
                                   Complex** out, double& neff) const {
  const TestFieldInfo* t = test_field(i);
  neff = t != nullptr ? t->neff : 1.0;
  // Line data has no second coordinate to evaluate, so it is rejected before sampling; neff has
  // been set by then.
  if (t != nullptr && t->ey != nullptr && !is_plane(t->ey)) {
    raise_error(
        "In overlap time_monitor #%d: use of fdtd_total_overlap_monitor=1 \nrequires a 3d "
        "overlap monitorfile",
        i);
    return;
  }
  if (out == nullptr) return;
  for (int k = 1; k <= nu; ++k) {
    for (int m = 1; m <= nv; ++m) {
      out[k][m] = t != nullptr ? userdata_value2(t->ey, u[k], v[m]) : Complex();
    }
  }
}

}  // namespace dibx
