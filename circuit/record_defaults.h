// Defaults of the design's table records (monitors, launch fields, user functions).
#pragma once

#include "circuit/circuit.h"

namespace dibx {

// A beam-propagation monitor at its defaults: radial mode 1, polarization -1,
// COMPONENT_MAJOR, the six parameters "default", everything else zero.
void monitor_init(Monitor& monitor) noexcept;

// A launch field at its defaults: mode "0", radial mode "1", polarization -1, geometry and
// FDTD timing parameters "default", power 1, an identity polarizer, FDTD excitation type and
// direction -1, automatic current direction (0, 1, 0).
void launch_field_init(LaunchField& launch) noexcept;

enum class UserFunctionKind { kTaper, kProfile };
// An undefined user function: domain x and y 0..1 for tapers and -1..1 for profiles, z 0..1,
// 101 sample points per axis, grating duty 0.5.
void user_function_init(UserFunction& function, UserFunctionKind kind) noexcept;

}  // namespace dibx
