// Launch fields: the process-wide launch state that simulators read, filled from a design's
// launch records and symbols, and the two-dimensional launch profiles.
//
// Launch 1 is always described by the design's symbols (its record, when there is one, only
// supplies the FDTD part); launches 2 and up by their records. k0, the run's background index
// and the polarization flags come from the parameter block (fdtd/sim_params.h) as the last
// read-out left it. Symbols are read from the current design, which must be the design whose
// records are used.
#pragma once

#include <complex>
#include <cstdint>

#include "circuit/circuit.h"
#include "symbols/codes.h"  // LAUNCH_FILE ... LAUNCH_MULTIMODE

namespace dibx {

// A mode range: first to last by step (step >= 1). All modes: (0, kAllModes, 1).
inline constexpr int kAllModes = 32767;
// Random launches skip the draws of the sets before random_set; at most this many.
inline constexpr int kMaxSkippedRandomDraws = 10000000;
// Format of the message for a set beyond that: random_set and the draw limit.
inline constexpr char kRandomSetTooLarge[] =
    "random_set %d is too large: it would skip more than %d random draws.";
struct ModeRange {
  int first = 0;
  int last = 0;
  int step = 1;
};

struct LaunchState {
  // Launch description.
  int launch_type = LAUNCH_WGMODE;
  int launch_tilt = 0;
  double launch_neff = 0;
  int launch_polarization = 0;
  int launch_normalization = 0;
  double launch_power = 1;
  double launch_phase = 0;  // degrees
  char launch_file[256] = {};
  char launch_file_minor[256] = {};
  int launch_mode = 0;
  int launch_mode_radial = 1;
  ModeRange mode_range;
  ModeRange mode_range_radial;
  int random_set = 0;
  int random_amplitude = 0;
  int launch_align_file = 0;
  int launch_pathway = 1;
  double launch_background_index = 0;
  double launch_delta = 0;
  double launch_width = 0;
  double launch_height = 0;
  double launch_angle = 0;  // degrees
  double launch_theta = 0;  // degrees
  double launch_position = 0;
  double launch_position_y = 0;
  double launch_length = 0;
  int launch_grating = 0;
  double grating_period = 0;
  double grating_depth = 0;

  // FDTD part.
  int launch_polarizer = 0;
  int launch_polarizer_mode = 0;
  double launch_polarizer_angle = 0;
  double launch_polarizer_azimuth = 0;
  double launch_polarizer_ellipticity = 0;
  double launch_polarizer_jm11r = 1, launch_polarizer_jm11i = 0;
  double launch_polarizer_jm12r = 0, launch_polarizer_jm12i = 0;
  double launch_polarizer_jm21r = 0, launch_polarizer_jm21i = 0;
  double launch_polarizer_jm22r = 1, launch_polarizer_jm22i = 0;
  int fdtd_excitation_type = 0;
  int fdtd_excitation_spatial = 0;
  int fdtd_excitation_direction = 1;
  int fdtd_launch_pwx = 2;
  int fdtd_launch_direction = 0;
  double wavelength = 1;
  double fdtd_ramp_time = 1;
  double fdtd_ramp_off_time = 0;
  double fdtd_delay_time = 4;
  double fdtd_shutoff_time = -1;
  double fdtd_chirp_coef = 0;
  int fdtd_currentdirection_auto = 1;
  double fdtd_currentdirection_x = 0;
  double fdtd_currentdirection_y = 1;
  double fdtd_currentdirection_z = 0;

  int current = 1;        // number of the current launch
  double launch_z = 0;    // z of the current launch (offset included)
  int neff_supplied = 0;  // the last profile's neff came from the design (symbol launch_neff)
  int file_check = 1;     // launch files must exist
};

// The process-wide state; reset_launch_state restores the initial one (for tests).
LaunchState& launch_state() noexcept;
void reset_launch_state() noexcept;

// FDTD part from design symbols only, or from a record with symbol fallbacks.
void launch_fdtd_from_symbols();
void launch_fdtd_from_record(const LaunchField& launch);

// Launch description from design symbols, or from a record, for a launch at z.
void launch_from_symbols(double z);
void launch_from_record(const LaunchField& launch, double z);

// "3" (3,3,1), "2-5" (2,5,1), "2-" (2,32767,1), "0-10:2", "*:3" (0,32767,3); a leading "("
// is skipped, a step below 1 becomes 1. Null reads as "".
void parse_mode_range(const char* text, int& first, int& last, int& step);

// The component a launch on `pathway` starts in at z, or 0: the first candidate whose extent
// (without width) contains z, else the candidate starting at the smallest z. Candidates are the
// pathway's components (all components for pathway 0, one out of range or an empty one),
// without marks, time monitors, regions, references, vacant components and electrodes; pathway
// entries that name no component are skipped.
int launch_component(int pathway, double z);

// The current design's launch_count, or 1 when it is below 2.
int launch_count();

// Makes launch k the current launch for a launch at z. A k outside 1..launch_count() reports
// "Internal Error in PublicLaunchSetIndex".
void launch_select(int k, double z);

// The profile of the current launch over x[1..nx] into field[1..nx], normalized and with power
// and phase applied; returns the resolved effective index. A profile that could not be made
// (after a reported error) is left zero.
double launch_profile_2d(int nx, const double* x, std::complex<double>* field);

// The complex field over x[1..nx] of every launch together (field[1..nx]).
void launch_field_2d(int nx, const double* x, std::complex<double>* field, double z);

}  // namespace dibx
