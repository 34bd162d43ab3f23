// The FDTD excitation of a launch (polarizer, excitation, timing), read from its launch record
// or from the symbols by one table of settings.
#include <cstdint>
#include <cstdio>
#include <span>

#include "circuit/circuit.h"
#include "fdtd/launch.h"
#include "runtime/markers.h"
#include "symbols/design_handle.h"

namespace dibx {
namespace {

// An FDTD excitation setting: the symbol it is read from, its place in the launch state and in
// a launch record, and its default (`derived` computes it from the settings read before it).
// A record's value wins where it is given (an int of -1 and a "not given" parameter are not;
// a polarizer value always is); otherwise the symbol; otherwise the default.
struct FdtdSetting {
  const char* symbol;
  int LaunchState::*int_state;
  double LaunchState::*double_state;
  std::int32_t LaunchField::*int_record;
  Param LaunchField::*double_record;
  double fallback;
  double (*derived)(const LaunchState&);
  bool record_always;
};

constexpr FdtdSetting polarizer_int(const char* symbol, int LaunchState::*state,
                                    std::int32_t LaunchField::*record) {
  return {symbol, state, nullptr, record, nullptr, 0, nullptr, true};
}
constexpr FdtdSetting polarizer(const char* symbol, double LaunchState::*state,
                                Param LaunchField::*record, double fallback) {
  return {symbol, nullptr, state, nullptr, record, fallback, nullptr, true};
}
constexpr FdtdSetting setting_int(const char* symbol, int LaunchState::*state,
                                  std::int32_t LaunchField::*record, double fallback,
                                  double (*derived)(const LaunchState&) = nullptr) {
  return {symbol, state, nullptr, record, nullptr, fallback, derived, false};
}
constexpr FdtdSetting setting(const char* symbol, double LaunchState::*state,
                              Param LaunchField::*record, double fallback,
                              double (*derived)(const LaunchState&) = nullptr) {
  return {symbol, nullptr, state, nullptr, record, fallback, derived, false};
}

using S = LaunchState;
using R = LaunchField;
// Read in this order; the launch direction (a per-launch symbol) comes between the two lists.
constexpr FdtdSetting kExcitationSettings[] = {
    polarizer_int("launch_polarizer", &S::launch_polarizer, &R::launch_polarizer),
    polarizer_int("launch_polarizer_mode", &S::launch_polarizer_mode, &R::launch_polarizer_mode),
    polarizer("launch_polarizer_angle", &S::launch_polarizer_angle, &R::launch_polarizer_angle, 0),
    polarizer("launch_polarizer_azimuth", &S::launch_polarizer_azimuth,
              &R::launch_polarizer_azimuth, 0),
    polarizer("launch_polarizer_ellipticity", &S::launch_polarizer_ellipticity,
              &R::launch_polarizer_ellipticity, 0),
    polarizer("launch_polarizer_jm11r", &S::launch_polarizer_jm11r, &R::launch_polarizer_jm11r, 1),
    polarizer("launch_polarizer_jm11i", &S::launch_polarizer_jm11i, &R::launch_polarizer_jm11i, 0),
    polarizer("launch_polarizer_jm12r", &S::launch_polarizer_jm12r, &R::launch_polarizer_jm12r, 0),
    polarizer("launch_polarizer_jm12i", &S::launch_polarizer_jm12i, &R::launch_polarizer_jm12i, 0),
    polarizer("launch_polarizer_jm21r", &S::launch_polarizer_jm21r, &R::launch_polarizer_jm21r, 0),
    polarizer("launch_polarizer_jm21i", &S::launch_polarizer_jm21i, &R::launch_polarizer_jm21i, 0),
    polarizer("launch_polarizer_jm22r", &S::launch_polarizer_jm22r, &R::launch_polarizer_jm22r, 1),
    polarizer("launch_polarizer_jm22i", &S::launch_polarizer_jm22i, &R::launch_polarizer_jm22i, 0),
    setting_int("fdtd_excitation_type", &S::fdtd_excitation_type, &R::fdtd_excitation_type, 0),
    setting_int("fdtd_excitation_spatial", &S::fdtd_excitation_spatial, &R::fdtd_excitation_spatial,
                0),
    setting_int("fdtd_excitation_direction", &S::fdtd_excitation_direction,
                &R::fdtd_excitation_direction, 0,
                [](const LaunchState& s) { return s.fdtd_excitation_spatial == 0 ? 1.0 : 2.0; }),
    setting_int("fdtd_launch_pwx", &S::fdtd_launch_pwx, &R::fdtd_launch_pwx, 2),
};
constexpr FdtdSetting kTimeSettings[] = {
    setting("free_space_wavelength", &S::wavelength, &R::fdtd_wavelength, 1),
    setting("fdtd_ramp_time", &S::fdtd_ramp_time, &R::fdtd_ramp_time, 0,
            [](const LaunchState& s) { return s.wavelength; }),
    setting("fdtd_ramp_off_time", &S::fdtd_ramp_off_time, &R::fdtd_ramp_off_time, 0),
    setting("fdtd_delay_time", &S::fdtd_delay_time, &R::fdtd_delay_time, 4),
    setting("fdtd_shutoff_time", &S::fdtd_shutoff_time, &R::fdtd_shutoff_time, -1),
    setting("fdtd_chirp_coef", &S::fdtd_chirp_coef, &R::fdtd_chirp_coef, 0),
};

// Reads `settings` into the state: from the record `r` where it gives them, else the symbols.
void read_settings(LaunchState& s, std::span<const FdtdSetting> settings, const LaunchField* r) {
  for (const FdtdSetting& k : settings) {
    const double fallback = k.derived ? k.derived(s) : k.fallback;
    if (k.int_state) {
      const int given = r ? r->*k.int_record : -1;
      s.*k.int_state = r && (k.record_always || given != -1)
                           ? given
                           : sym_get_int(k.symbol, static_cast<int>(fallback));
    } else {
      const double given = r ? (r->*k.double_record).value : kNotGiven;
      s.*k.double_state = r && (k.record_always || !is_not_given(given))
                              ? given
                              : sym_get_double(k.symbol, fallback);
    }
  }
}

// The FDTD excitation of the current launch: from its record, or (null) from the symbols.
void read_fdtd_settings(const LaunchField* r) {
  LaunchState& s = launch_state();
  read_settings(s, kExcitationSettings, r);
  if (r) {
    char name[48];
    std::snprintf(name, sizeof name, "fdtd_launch_direction_%d", s.current);
    s.fdtd_launch_direction = sym_get_int(name, sym_get_int("fdtd_launch_direction", 0));
  } else {
    s.fdtd_launch_direction = sym_get_int("fdtd_launch_direction", 0);
  }
  read_settings(s, kTimeSettings, r);
  s.fdtd_currentdirection_auto = r ? r->fdtd_currentdirection_auto : 1;
  s.fdtd_currentdirection_x = r ? given_or(r->fdtd_currentdirection_x.value, 0) : 0;
  s.fdtd_currentdirection_y = r ? given_or(r->fdtd_currentdirection_y.value, 1.0) : 1;
  s.fdtd_currentdirection_z = r ? given_or(r->fdtd_currentdirection_z.value, 0) : 0;
}

}  // namespace

void launch_fdtd_from_symbols() { read_fdtd_settings(nullptr); }

void launch_fdtd_from_record(const LaunchField& r) { read_fdtd_settings(&r); }

}  // namespace dibx
