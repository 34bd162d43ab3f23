// FDTD time monitors: the validated list of a design's time_monitor components.
//
// Monitors are numbered 1..count: the design's selected time monitors in component order
// (1..design_count), then the appended field-output monitor, then the whole-display monitor.
// Frequencies are in reciprocal length units (a free-space wavelength L has frequency 1/L);
// times are in length units (c t).
#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "circuit/circuit.h"

namespace dibx {

struct TestFieldInfo;  // an overlap monitor's test field (fdtd/overlap_field.h)

// Releases a test field with its mode data (free_test_field).
struct TestFieldDeleter {
  void operator()(TestFieldInfo* info) const noexcept;
};
using TestFieldPtr = std::unique_ptr<TestFieldInfo, TestFieldDeleter>;

// Monitor kinds (TIMEMON_*), frequency analyses (TIMEMON_FA_*) and output formats (OUTPUT_*)
// are codes of symbols/codes.h.

// Bits of the time-output and spatial-output masks.
namespace monitor_bits {
inline constexpr std::uint32_t kDefault = 0x0001;  // a time-output mask of 0 reads as this
inline constexpr std::uint32_t kEx = 0x0002;
inline constexpr std::uint32_t kEy = 0x0004;
inline constexpr std::uint32_t kEz = 0x0008;
inline constexpr std::uint32_t kHx = 0x0010;
inline constexpr std::uint32_t kHy = 0x0020;
inline constexpr std::uint32_t kHz = 0x0040;
inline constexpr std::uint32_t kPower = 0x0080;
inline constexpr std::uint32_t kElectricDensity = 0x0100;
inline constexpr std::uint32_t kDensity = 0x0200;
inline constexpr std::uint32_t kOverlap = 0x0400;
inline constexpr std::uint32_t kTotalDensity = 0x0800;
inline constexpr std::uint32_t kPoynting = 0x1000;  // spatial output only
inline constexpr std::uint32_t kDensities = kElectricDensity | kDensity | kTotalDensity;
}  // namespace monitor_bits

struct TimeMonitor {
  std::int32_t element_index;  // component number in the design; 0 for appended monitors
  std::int32_t type;           // TIMEMON_*
  std::int32_t timeaverage;
  double x;
  double y;
  double z;
  double phi;    // degrees
  double theta;  // degrees
  // Extent: kUnbounded unbounded, kNotGiven the whole domain (appended monitors), 0 none.
  double width;
  double height;
  double length;
  TestFieldInfo* overlap;  // own overlap test field, or null
  std::int32_t complexmonitor;
  std::uint32_t monitoroutputmask;   // effective time-output mask
  std::int32_t monitoroutputformat;  // OUTPUT_*, never OUTPUT_DEFAULT
  std::uint32_t fieldoutputmask;     // effective spatial-output mask
  std::int32_t fieldoutputformat;    // OUTPUT_*, never OUTPUT_DEFAULT
  double dx;
  double dy;
  double dz;
  std::int32_t dft;  // 1 with TIMEMON_FA_DFT
  double fmin;
  double fmax;
  double df;
  std::int32_t first_step;  // time steps entering the frequency analysis
  std::int32_t last_step;
  // 0 no spectrum, 1 spectrum of a field monitor, 2 of an extended monitor forced through FFT.
  std::int32_t spectrum_output;
  char comp_name[256];
};

class TimeMonitorSet {
 public:
  // Builds the set from `design`, which must be the current design (its symbols are read
  // through the current-design accessors). A null design has no components. Invalid monitor
  // settings are reported through raise_error, which leaves the constructor when a trap is
  // armed; otherwise construction goes on with the monitor as given. `want_wholedisplay`
  // asks for the whole-display monitor (symbol fdtd_mpi_wholedisplay).
  TimeMonitorSet(Circuit* design, int want_wholedisplay);
  ~TimeMonitorSet();
  TimeMonitorSet(const TimeMonitorSet&) = delete;
  TimeMonitorSet& operator=(const TimeMonitorSet&) = delete;

  // Orientation and extent of monitor i; false (outputs untouched) for i outside 1..count.
  bool angles(int i, double& phi, double& theta) const noexcept;
  bool extent(int i, double& width, double& height) const noexcept;
  bool extent3(int i, double& width, double& height, double& length) const noexcept;

  // The solver's test field for every monitor without one of its own: line data from u[1..n]
  // (positions, `origin` subtracted) with `major` into ey and `companion` (may be null) into
  // hx. A later call replaces the shared field everywhere it was given out. Returns 1, or 0
  // after a reported error (the previous shared field then stays).
  int set_shared_test_field(int n, const double* u, const std::complex<double>* major,
                            const std::complex<double>* companion, double neff, double origin);
  // The same with planes over u[1..nu] x v[1..nv] (arrays [1..nu][1..nv], any may be null);
  // `field` is ey when use_ey is non-zero, else ex.
  int set_shared_test_field_3d(int nu, int nv, const double* u, const double* v,
                               const std::complex<double>* const* ex,
                               const std::complex<double>* const* ey,
                               const std::complex<double>* const* hx,
                               const std::complex<double>* const* hy, double neff, double origin_u,
                               double origin_v, int use_ey);

  // Sampling of monitor i's test field at u[1..n] (and v[1..nv]); positions are relative to
  // the monitor (its coordinate along the line, see monitor_coordinate, and its y) unless
  // `absolute`. A monitor without test field gives zeros and neff 1.0. Null outputs are
  // skipped. Line: e = ey, h = hx or, without hx, s neff ey (s = +1 TM, -1 TE).
  void overlap_line(int i, int n, const double* u, std::complex<double>* e_out,
                    std::complex<double>* h_out, double& neff, int absolute) const;
  void overlap_line_field(int i, int n, const double* u, std::complex<double>* out, double& neff,
                          int absolute) const;
  // Plane: the four components; without hx, Hx = -neff Ey; without hy, Hy = +neff Ex.
  void overlap_plane(int i, int nu, int nv, const double* u, const double* v,
                     std::complex<double>** ex_out, std::complex<double>** ey_out,
                     std::complex<double>** hx_out, std::complex<double>** hy_out, double& neff,
                     int absolute) const;
  void overlap_plane_field(int i, int nu, int nv, const double* u, const double* v,
                           std::complex<double>** out, double& neff, int absolute) const;
  // ey at absolute positions; ey must be plane data ("In overlap time_monitor #%d: use of
  // fdtd_total_overlap_monitor=1 \nrequires a 3d overlap monitorfile").
  void overlap_total(int i, int nu, int nv, const double* u, const double* v,
                     std::complex<double>** out, double& neff) const;

  std::int32_t count = 0;
  std::int32_t design_count = 0;
  std::unique_ptr<TimeMonitor[]> monitors;  // count + 1 records, slot 0 unused
  TestFieldInfo* shared_overlap = nullptr;  // owned by the set
  std::int32_t dimension = 2;
  std::int32_t polarization = 0;  // 0 TE, other values TM
  std::int32_t wholedisplay_index = -1;
  std::int32_t field_output_index = -1;

 private:
  const TimeMonitor* at(int i) const noexcept;
  const TestFieldInfo* test_field(int i) const noexcept;
  // Makes `info` the shared test field of every monitor without one of its own (or with the
  // previous shared one), which it replaces.
  void adopt_shared(TestFieldPtr info, double neff);
  TestFieldPtr shared_;              // holds shared_overlap
  std::vector<TestFieldPtr> owned_;  // the monitors' own test fields
};

// The coordinate of a monitor along its line: x for phi 0 or +-180, z for phi +-90, otherwise
// cos(phi) x - sin(phi) z (phi in degrees).
double monitor_coordinate(const TimeMonitor& monitor) noexcept;

// The TIMEMON_* kind of a time_monitor component from its own settings. dimension and
// polarization may be -1 for unknown; radial is not used. force_old non-zero (or the design
// symbol fdtd_forceoldmonitor rounding to non-zero) selects the simple kinds; otherwise every
// monitor is TIMEMON_EXTENDED.
int classify_time_monitor(Circuit* design, const Component& component, int dimension,
                          int polarization, int radial, int force_old);

}  // namespace dibx
