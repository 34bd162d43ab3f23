// Launch state shared by the launch reader (fdtd/launch.cpp) and the profiles
// (fdtd/launch_profiles.cpp); internal to the two.
#pragma once

namespace dibx {

// The launch_neff of the current launch's record (launches 2 and up); not given otherwise.
double launch_record_neff() noexcept;

}  // namespace dibx
