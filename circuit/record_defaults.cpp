/*
 * Resets monitor, launch field and user function records to their starting values. Each
 * initialiser zeroes the whole record and then writes only the fields whose default is not zero,
 * so the memset has to stay ahead of the assignments. A field added to a record later starts at
 * zero unless it is set here.
 */
#include "circuit/record_defaults.h"

#include <cstring>

#include "circuit/param.h"
#include "runtime/markers.h"

namespace dibx {
namespace {

// A zeroed parameter would read as a plain 0 with an empty text; the text "default" with kNotGiven
// marks it as not given instead.
void set_not_given(std::initializer_list<Param*> params) noexcept {
  for (Param* p : params) set_param_text(*p, "default", kNotGiven);
}

}  // namespace

void monitor_init(Monitor& monitor) noexcept {
  std::memset(&monitor, 0, sizeof monitor);
  monitor.monitor_mode_radial = 1;
  monitor.monitor_polarization = -1;
  monitor.monitor_component = COMPONENT_MAJOR;
  set_not_given({&monitor.monitor_background_index, &monitor.monitor_delta, &monitor.monitor_neff,
                 &monitor.monitor_width, &monitor.monitor_height, &monitor.monitor_position_y});
}

void launch_field_init(LaunchField& launch) noexcept {
  std::memset(&launch, 0, sizeof launch);
  // The mode fields are texts, so zeroing leaves them empty rather than "0".
  copy_field(launch.launch_mode, "0");
  copy_field(launch.launch_mode_radial, "1");
  launch.launch_polarization = -1;
  set_not_given({&launch.launch_background_index, &launch.launch_delta, &launch.launch_neff,
                 &launch.launch_angle, &launch.launch_theta, &launch.launch_width,
                 &launch.launch_height, &launch.launch_length, &launch.launch_position,
                 &launch.launch_position_y, &launch.launch_position_z});
  set_param(launch.launch_power, 1.0);
  // Two unit entries on the diagonal make the identity, since the memset has cleared the rest.
  set_param(launch.launch_polarizer_jm11r, 1.0);
  set_param(launch.launch_polarizer_jm22r, 1.0);
  launch.fdtd_excitation_type = -1;
  launch.fdtd_currentdirection_auto = 1;
  set_param(launch.fdtd_currentdirection_y, 1.0);
  launch.fdtd_excitation_direction = -1;
  launch.fdtd_launch_pwx = -1;
  set_not_given({&launch.fdtd_wavelength, &launch.fdtd_ramp_time, &launch.fdtd_ramp_off_time,
                 &launch.fdtd_delay_time, &launch.fdtd_shutoff_time, &launch.fdtd_chirp_coef});
}

void user_function_init(UserFunction& function, UserFunctionKind kind) noexcept {
  std::memset(&function, 0, sizeof function);
  // The kind changes only the lower x and y bounds; z starts at the memset's zero for both.
  const double low = kind == UserFunctionKind::kTaper ? 0.0 : -1.0;
  function.xmin = function.ymin = low;
  function.xmax = function.ymax = 1.0;
  function.zmax = 1.0;
  for (Param* p : {&function.xpoints, &function.ypoints, &function.zpoints}) set_param(*p, 101);
  set_param(function.gr_duty, 0.5);
}

}  // namespace dibx
