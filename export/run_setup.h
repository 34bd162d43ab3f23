// What a simulation of a design sets up around its layout, gathered for drawing: where its
// launches sit, its domain and the boundary conditions on the domain's sides.
#pragma once

#include <vector>

#include "circuit/circuit.h"
#include "geometry/extent.h"

namespace dibx {

// A launch field where the run starts it: centre (x, z), full width across, and the angle of
// its direction of travel to the z axis (degrees, towards +x).
struct LaunchMark {
  int number;
  double x, z, width, angle;
};

struct RunSetup {
  std::vector<LaunchMark> launches;
  bool has_domain = false;
  Box domain{};  // the design's domain (set_domain_window), when set
  // Whether the design is set up for FDTD (it has time monitors or simulation regions, or
  // `fdtd` is non-zero): then the boundary conditions of its x and z sides count.
  bool fdtd = false;
  // Boundary conditions (kBoundary* of fdtd/boundaries.h) at x min, x max, z min, z max.
  int boundary[4] = {0, 0, 0, 0};
};

// The set-up of `design`, which must be the geometry circuit. The launches are resolved as a
// run would resolve them (launch_select at the domain's z start, launch files not required to
// exist); a design whose run parameters do not read (or that asks for the effective-index
// reduction, which would rewrite its segments) has none. Nothing is reported: what fails here
// is left out of the picture. Leaves the design current and the launch state at the last launch.
RunSetup collect_run_setup(const Circuit& design);

}  // namespace dibx
