/*
 * Builds the numbered list of time monitors for an FDTD run from a design's components and
 * symbols. The constructor reads the run parameters, counts the components whose masks select
 * something, allocates once, and then fills the slots in component order, followed by the optional
 * field-output and whole-display monitors. Filling a slot classifies it, validates its masks, and
 * then settles formats, extent, frequencies and step range, in that order because later steps read
 * what earlier ones stored. Slots are numbered from 1, and the accessors answer null or false
 * outside that range.
 */
#include "fdtd/time_monitor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include "circuit/component.h"
#include "fdtd/overlap_field.h"
#include "runtime/error.h"
#include "runtime/markers.h"
#include "runtime/text.h"
#include "symbols/design_handle.h"

namespace dibx {
namespace {

using namespace monitor_bits;

// A 2-D TE run has Ey, Hx and Hz, so the other three components are refused; the TM set is the
// exact complement. kExtendedOnly lists the quantities that force the extended monitor type
// whatever the polarization.
constexpr std::uint32_t kTeInvalid = kEx | kEz | kHy;
constexpr std::uint32_t kTmInvalid = kEy | kHx | kHz;
constexpr std::uint32_t kExtendedOnly = kEz | kHx | kHz | kDensities;

// Run parameters read from the design's symbols before the monitors are built.
struct RunParams {
  int radial;
  int dispersion;
  bool continuous_wave;  // fdtd_excitation_type 0
  int fmonitor_output;
  int wmonitor_output;
  double wavelength;
  double ramp_time;
  int nsteps;
  int ndft;
  int ncw;
  std::uint32_t tmask;
  std::uint32_t smask;
};

// (int)(value + 0.5) for step counts; saturates instead of overflowing, NaN gives 0.
int step_count(double value) noexcept {
  const double v = value + 0.5;
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  return static_cast<int>(v);
}

// Several defaults depend on symbols read earlier, so the order matters: the ramp time and the CW
// window fall back to the wavelength, and the DFT window falls back to the stop time. With no
// symbols set, nsteps is 10 / 0.025 = 400, ndft is also 400 and ncw is 1 / 0.025 = 40.
RunParams read_run_params() {
  RunParams p{};
  p.radial = sym_get_int("radial", sym_get_int("fdtd_radial", 0));
  p.dispersion = sym_get_int("fdtd_dispersion", 0);
  const int excitation = sym_get_int("fdtd_excitation_type", 0);
  p.continuous_wave = excitation == 0;
  p.fmonitor_output = sym_get_int("fdtd_fmonitor_output", 0);
  // Wavelength output is on by default only for an excitation type other than 0.
  p.wmonitor_output = sym_get_int("fdtd_wmonitor_output", excitation != 0 ? 1 : 0);
  p.wavelength = sym_get_double("free_space_wavelength", 1.0);
  p.ramp_time = sym_get_double("fdtd_ramp_time", p.wavelength);
  const double stop_time = sym_get_double("fdtd_stop_time", 10.0);
  const double dt = sym_get_double("fdtd_time_step", 0.025);
  const double dft_window = sym_get_double("fdtd_dft_timewindow", stop_time);
  const double cw_window = sym_get_double("fdtd_dft_cw_timewindow", p.wavelength);
  p.nsteps = step_count(stop_time / dt);
  p.ndft = step_count(dft_window / dt);
  p.ncw = step_count(cw_window / dt);
  p.tmask = static_cast<std::uint32_t>(sym_get_int("fdtd_monitor_tmask", 0xffff));
  p.smask = static_cast<std::uint32_t>(sym_get_int("fdtd_monitor_smask", 0xffff));
  return p;
}

struct Masks {
  std::uint32_t time;
  std::uint32_t spatial;
};

// The effective masks of a time monitor component; both zero when it does not take part.
Masks effective_masks(const Component& c, const RunParams& p) noexcept {
  if (c.type != kTimeMonitor) return {0, 0};
  // An empty time mask means kDefault, substituted before the run-wide tmask is applied, so tmask
  // can still remove it. The spatial mask has no such default: zero means no spatial output.
  const auto raw = static_cast<std::uint32_t>(c.time_monitor.monitoroutputmask);
  const Masks m{(raw == 0 ? kDefault : raw) & p.tmask,
                static_cast<std::uint32_t>(c.time_monitor.fieldoutputmask) & p.smask};
  return (m.time != 0 || m.spatial != 0) ? m : Masks{0, 0};
}

bool is_selected(const Masks& m) noexcept { return m.time != 0 || m.spatial != 0; }

int resolve_format(int format, int complexmonitor) noexcept {
  // Only OUTPUT_DEFAULT is replaced; an explicit format passes through even if it does not match
  // the complex setting.
  if (format != OUTPUT_DEFAULT) return format;
  return complexmonitor != 0 ? OUTPUT_AMPLITUDE : OUTPUT_REAL;
}

// Rejects settings the solver cannot record; errors leave through the trap when armed.
void validate(const TimeMonitor& m, int dimension, int polarization, const RunParams& p) {
  const std::uint32_t tm = m.monitoroutputmask;
  const std::uint32_t sm = m.fieldoutputmask;
  const int n = m.element_index;
  if (dimension == 2 && p.radial == 0) {
    if (polarization == 0 && (tm & kTeInvalid) != 0) {
      raise_error(
          "In time_monitor #%d: Invalid field component(s) to monitor.\n"
          "Only Ey, Hx and Hz are valid under TE polarization",
          n);
    } else if (polarization != 0 && (tm & kTmInvalid) != 0) {
      raise_error(
          "In time_monitor #%d: Invalid field component(s) to monitor.\n"
          "Only Ex, Ez and Hy are valid under TM polarization",
          n);
    }
  } else if (dimension == 2) {
    if ((tm & kDensities) != 0) {
      raise_error(
          "In time_monitor #%d: the specified monitor type is not implemented in radial "
          "case.",
          n);
    }
    if ((sm & (kDensities | kPower)) != 0) {
      raise_error(
          "In time_monitor #%d: the specified spatial output type is not implemented "
          "in radial case.",
          n);
    }
  }
  if (p.dispersion != 0 && ((tm & (kElectricDensity | kTotalDensity)) != 0 ||
                            (sm & kElectricDensity) != 0 || (sm & kTotalDensity) != 0)) {
    // The symbol picks the reaction: 1 shows a message, 2 raises an error, and the default 0 stays
    // silent.
    const int level = sym_get_int("fdtd_dispersion_edensity_warn", 0);
    constexpr const char* kMessage =
        "In time_monitor #%d: E/T Energy Density is not implemented for dispersive case.";
    if (level == 1) show_message(kMessage, n);
    if (level == 2) raise_error(kMessage, n);
  }
  // Only the time mask is tested here, because a vector cannot be reduced to one value per step;
  // the spatial mask may still ask for it.
  if ((tm & kPoynting) != 0) {
    raise_error("In time_monitor #%d: Poynting vector is not a scalar to monitor.", n);
  }
}

// Which extent the monitor keeps.
void apply_extent_rules(TimeMonitor& m) {
  const std::uint32_t tm = m.monitoroutputmask;
  if ((tm & kOverlap) != 0 && sym_get_int("fdtd_overlap_forceinf", 1) != 0) {
    m.width = m.height = kUnbounded;
  }
  const bool spatial_output = m.fieldoutputformat > 0 && m.fieldoutputmask != 0 &&
                              !(m.width == 0 && m.height == 0 && m.length == 0);
  if (spatial_output) return;
  // Power is tested before overlap, so a monitor asking for both follows the power switch alone.
  if ((tm & kPower) != 0) {
    if (sym_get_int("fdtd_total_power_monitor", 1) == 0) m.length = 0;
  } else if ((tm & kOverlap) != 0) {
    if (sym_get_int("fdtd_total_overlap_monitor", 0) == 0) m.length = 0;
  } else if ((tm & kDensities) == 0) {
    m.width = m.height = m.length = 0;
  }
}

// Fills only the values not given. For a pulse with wavelength 1 and ramp time 1 the centre is 1
// and the half band 0.5, giving fmin 0.5, fmax 1.5 and df 1/32 = 0.03125. The lower edge is cut at
// 0 for short ramps. df is derived last because it needs both limits.
void apply_frequency_defaults(TimeMonitor& m, const RunParams& p) noexcept {
  const double centre = 1.0 / p.wavelength;
  if (p.continuous_wave) {
    if (is_not_given(m.fmin)) m.fmin = centre;
    if (is_not_given(m.fmax)) m.fmax = centre;
    if (is_not_given(m.df)) m.df = 1.0;
  } else {
    const double half_band = 0.5 / p.ramp_time;
    if (is_not_given(m.fmin)) m.fmin = std::max(centre - half_band, 0.0);
    if (is_not_given(m.fmax)) m.fmax = centre + half_band;
    if (is_not_given(m.df)) m.df = (m.fmax - m.fmin) / 32;
  }
  // Limits given in reverse are swapped and df is made positive and nonzero, since apply_steps
  // divides the band by df to count frequencies.
  if (m.fmax < m.fmin) std::swap(m.fmin, m.fmax);
  m.df = std::fabs(m.df);
  if (m.df == 0) m.df = 1.0;
}

void apply_steps(TimeMonitor& m, const RunParams& p) noexcept {
  m.first_step = 1;
  m.last_step = p.nsteps;
  if (m.dft == 0) return;
  // Both ends of the band count, so a band of 1.0 with df 0.03125 gives 32 + 1 = 33 frequencies. A
  // single CW frequency needs only the short window: with 400 steps and ncw 40 the transform
  // covers steps 361 to 400.
  const int frequencies = step_count((m.fmax - m.fmin) / m.df) + 1;
  const int window = (p.continuous_wave && frequencies == 1) ? p.ncw : p.ndft;
  m.first_step = p.nsteps - window + 1;
}

void fill_design_monitor(TimeMonitor& m, Circuit* design, const Component& c, int number,
                         const Masks& masks, int dimension, int polarization, const RunParams& p) {
  const TimeMonitorPart& t = c.time_monitor;
  const EndPoint& begin = c.endpoints[kBegin];
  // Starts from a fresh record so that nothing from an earlier use of the slot survives. The
  // number stored is the component's index in the design, which the error messages quote, and not
  // the slot number.
  m = TimeMonitor{};
  m.element_index = number;
  copy_field(m.comp_name, field_view(c.comp_name));
  m.type = classify_time_monitor(design, c, dimension, polarization, p.radial, 0);
  const bool dft = t.frequencyanalysis == TIMEMON_FA_DFT;
  // A stored value above 1 means automatic: averaging is on for a continuous wave and off for a
  // pulse. A DFT monitor overrides this with no averaging and is always complex.
  m.timeaverage = t.timeaverage > 1 ? (p.continuous_wave ? 1 : 0) : t.timeaverage;
  if (dft) m.timeaverage = 0;
  m.complexmonitor = dft ? 1 : t.complexmonitor;
  m.monitoroutputmask = masks.time;
  m.fieldoutputmask = masks.spatial;
  validate(m, dimension, polarization, p);
  m.monitoroutputformat = resolve_format(t.monitoroutputformat, m.complexmonitor);
  m.fieldoutputformat = resolve_format(t.fieldoutputformat, m.complexmonitor);
  m.dft = dft ? 1 : 0;
  // Spectrum output needs both an FFT monitor and at least one of the two output switches. Field
  // and overlap monitors then get 1; power and density monitors get 2, and only when they are
  // extended and forcefft is set.
  if ((p.fmonitor_output == 0 && p.wmonitor_output == 0) || t.frequencyanalysis != TIMEMON_FA_FFT) {
    m.spectrum_output = 0;
  } else if ((masks.time & (kPower | kDensities)) == 0) {
    m.spectrum_output = 1;
  } else {
    m.spectrum_output = (m.type == TIMEMON_EXTENDED && t.forcefft != 0) ? 2 : 0;
  }
  m.x = begin.x.value;
  m.y = begin.y.value;
  m.z = begin.z.value;
  m.phi = t.phi.value;
  m.theta = t.theta.value;
  m.width = begin.width.value;
  m.height = begin.height.value;
  m.length = t.length.value;
  apply_extent_rules(m);
  m.dx = t.dx.value;
  m.dy = t.dy.value;
  m.dz = t.dz.value;
  m.fmin = t.fmin.value;
  m.fmax = t.fmax.value;
  m.df = t.df.value;
  apply_frequency_defaults(m, p);
  apply_steps(m, p);
}

// A value of 1 selects the main transverse components, any other value the wider set. Polarization
// matters only in 2-D, and for the wider set only when the run is not radial. In the TM case of
// value 1 the conditional binds more loosely than the bit-or, so the result is Ex and Hy together.
std::uint32_t field_output_mask(int value, int dimension, int polarization, int radial) {
  const bool te = polarization == 0;
  if (dimension != 2) return value == 1 ? kEx | kEy : 0x7e;
  if (value == 1) return te ? kEy : kEx | kHy;
  if (radial != 0) return 0x7e;
  return te ? kEy | kHx | kHz : kEx | kEz | kHy;
}

void fill_field_output_monitor(TimeMonitor& m, int value, int dimension, int polarization,
                               const RunParams& p) {
  m = TimeMonitor{};
  m.type = TIMEMON_EXTENDED;
  m.dft = 1;
  m.complexmonitor = 1;
  m.fieldoutputformat = OUTPUT_AMP_PHASE;
  m.x = m.y = m.z = m.width = m.height = m.dx = m.dy = m.dz = kNotGiven;
  m.length = 0;
  m.fmin = m.fmax = 1.0 / p.wavelength;
  m.df = 1.0;
  m.last_step = p.nsteps;
  // The window is the last ncw steps for a pulse as well, which is why apply_steps, which would
  // choose ndft there, is not used.
  m.first_step = p.nsteps - p.ncw + 1;
  m.fieldoutputmask = field_output_mask(value, dimension, polarization, p.radial);
}

void fill_wholedisplay_monitor(TimeMonitor& m, const RunParams& p) {
  m = TimeMonitor{};
  m.type = TIMEMON_EXTENDED;
  // Position, size and spacing are all marked as not given; only the step range, the whole run, is
  // settled here.
  m.x = m.y = m.z = m.width = m.height = m.length = m.dx = m.dy = m.dz = kNotGiven;
  m.first_step = 1;
  m.last_step = p.nsteps;
}

// The comparison is exact, and other multiples of 90 such as 180 do not count.
bool is_right_angle(double degrees) noexcept {
  return degrees == 0 || degrees == 90 || degrees == -90;
}

bool design_switch(Circuit* design, const char* name) {
  // Looks in the symbol table of the design passed in, while the run parameters are read through
  // sym_get_int without naming a design.
  return symtab_get_int_or(design_symbols(design), name, 0) != 0;
}

}  // namespace

// Returns the extended type as soon as one property calls for it; the power, overlap and field
// types are reached only through an old-style switch. The mask tested is the one stored in the
// component, before kDefault or the run-wide masks are applied. The radial argument is ignored.
int classify_time_monitor(Circuit* design, const Component& component, int dimension,
                          int polarization, int /*radial*/, int force_old) {
  const TimeMonitorPart& t = component.time_monitor;
  const EndPoint& begin = component.endpoints[kBegin];
  const auto tm = static_cast<std::uint32_t>(t.monitoroutputmask);
  if (t.frequencyanalysis == TIMEMON_FA_DFT || t.complexmonitor != 0 || t.length.value != 0 ||
      (t.fieldoutputmask != 0 && t.fieldoutputformat != 0 &&
       (begin.width.value != 0 || begin.height.value != 0)) ||
      (tm & kExtendedOnly) != 0) {
    return TIMEMON_EXTENDED;
  }
  const bool known = polarization != -1;
  const bool te = polarization == 0;
  bool check_angles = false;
  if (dimension == 2 && known) {
    if ((tm & kEx) != 0 || (tm & (te ? kHy : kEy)) != 0) return TIMEMON_EXTENDED;
  } else if (dimension == 3 && known) {
    if ((tm & kHy) != 0 || (tm & (te ? kEy : kEx)) != 0) return TIMEMON_EXTENDED;
    check_angles = true;
  } else {
    // With an unknown polarization no component can be ruled out, so the mask must hold at least
    // one default, power or overlap bit to stay a candidate for the older types.
    if ((tm & (kDefault | kPower | kOverlap)) == 0) return TIMEMON_EXTENDED;
    check_angles = dimension == 3;
  }
  if (check_angles && !(is_right_angle(t.theta.value) && is_right_angle(t.phi.value))) {
    return TIMEMON_EXTENDED;
  }
  const bool old_style = force_old != 0 || design_switch(design, "fdtd_forceoldmonitor");
  // The mask must equal kPower exactly; power combined with another quantity falls through to the
  // last return.
  if (tm == kPower) return (t.forcefft == 0 && old_style) ? TIMEMON_POWER : TIMEMON_EXTENDED;
  if (tm == kOverlap) {
    return (old_style || design_switch(design, "fdtd_forceoldoverlap")) ? TIMEMON_OVERLAP
                                                                        : TIMEMON_EXTENDED;
  }
  return old_style ? TIMEMON_FIELD : TIMEMON_EXTENDED;
}

TimeMonitorSet::TimeMonitorSet(Circuit* design, int want_wholedisplay) {
  dimension = sym_get_int("dimension", 2);
  polarization = sym_get_int("polarization", 0);
  const RunParams p = read_run_params();
  char prefix[sizeof(SymbolEntry::text)];
  sym_get_text("prefix", "", prefix);

  const int components = design ? design->component_count : 0;
  // First pass: it applies the same selection test as the filling loop below, and the two must
  // agree because this count fixes the array size and the numbers of the extra monitors.
  for (int i = 1; i <= components; ++i) {
    const Component* c = circuit_component(design, i);
    if (c && is_selected(effective_masks(*c, p))) ++design_count;
  }
  count = design_count;
  int bpm_field_output = sym_get_int("bpm_field_output", 0);
  if (prefix[0] != '\0' && bpm_field_output != 0) {
    // Extra monitors follow the design's own. With 3 selected components and both extras, field
    // output is number 4, whole display is 5 and count is 5.
    field_output_index = ++count;
  } else {
    bpm_field_output = 0;
  }
  if (want_wholedisplay != 0 && sym_get_int("fdtd_mpi_wholedisplay", 0) != 0) {
    wholedisplay_index = ++count;
  }
  // Comes after all counting so that it clears the extra monitors too; the allocation below then
  // holds just the unused slot 0.
  if (sym_get_int("fdtd_disable_monitors", 0) != 0) {
    count = design_count = 0;
    field_output_index = wholedisplay_index = -1;
  }

  // One element more than count, because slot 0 is left unused and numbering starts at 1.
  monitors.reset(new (std::nothrow) TimeMonitor[static_cast<std::size_t>(count) + 1]());
  if (!monitors) {
    // The set is emptied before the failure is reported, so lookups already answer null.
    count = design_count = 0;
    field_output_index = wholedisplay_index = -1;
    report_out_of_memory();
    return;
  }
  if (count == 0) return;

  int k = 0;
  for (int i = 1; i <= components && k < design_count; ++i) {
    const Component* c = circuit_component(design, i);
    if (!c) continue;
    const Masks masks = effective_masks(*c, p);
    if (!is_selected(masks)) continue;
    ++k;
    fill_design_monitor(monitors[k], design, *c, i, masks, dimension, polarization, p);
    if (c->time_monitor.overlap_type != 0) {
      // Owned before it is filled, so that a reported error leaves nothing behind.
      TestFieldPtr info(new TestFieldInfo{});
      owned_.push_back(std::move(info));
      // The monitor only borrows this pointer; owned_ keeps the field data, so a copied monitor
      // record must not outlive the set.
      monitors[k].overlap = owned_.back().get();
      const TimeMonitorPart& t = c->time_monitor;
      build_test_field(monitors[k].overlap, dimension, polarization, t.monitor_file,
                       t.monitor_file_minor, t.monitor_file_ex, t.monitor_file_ey,
                       t.monitor_file_hx, t.monitor_file_hy);
    }
  }
  if (field_output_index != -1) {
    ++k;
    // The slot reached by filling must match the number handed out while counting; a mismatch
    // leaves the remaining monitors in their initial state.
    if (k != field_output_index) {
      raise_error("Internal error: expect BPM monitor here %d %d %d", k, field_output_index, count);
      return;
    }
    fill_field_output_monitor(monitors[k], bpm_field_output, dimension, polarization, p);
  }
  if (wholedisplay_index != -1) {
    ++k;
    if (k != wholedisplay_index) {
      raise_error("Internal error: expect whole display monitor here %d %d %d", k,
                  wholedisplay_index, count);
      return;
    }
    fill_wholedisplay_monitor(monitors[k], p);
  }
}

TimeMonitorSet::~TimeMonitorSet() = default;

// Valid numbers are 1 to count, so 0 and the -1 of an absent extra monitor both give null.
const TimeMonitor* TimeMonitorSet::at(int i) const noexcept {
  return (monitors && i >= 1 && i <= count) ? &monitors[i] : nullptr;
}

// On false the outputs are left untouched, so callers must check the result before using them.
bool TimeMonitorSet::angles(int i, double& phi, double& theta) const noexcept {
  const TimeMonitor* m = at(i);
  if (!m) return false;
  phi = m->phi;
  theta = m->theta;
  return true;
}

bool TimeMonitorSet::extent(int i, double& width, double& height) const noexcept {
  double length = 0;
  return extent3(i, width, height, length);
}

// Reports the extent after the adjustment rules, so width and height may be kUnbounded or 0 where
// the component stores something else.
bool TimeMonitorSet::extent3(int i, double& width, double& height, double& length) const noexcept {
  const TimeMonitor* m = at(i);
  if (!m) return false;
  width = m->width;
  height = m->height;
  length = m->length;
  return true;
}

}  // namespace dibx
