// The component a launch starts in.
#include <algorithm>

#include "circuit/component.h"
#include "fdtd/launch.h"
#include "geometry/extent.h"
#include "symbols/design_handle.h"

namespace dibx {

// Pathway entries hold component numbers, so both kinds of search end in the same lookup by
// number.
int launch_component(int pathway, double z) {
  Circuit* design = current_design();
  if (design == nullptr) return 0;
  const Pathway* path = nullptr;
  if (pathway >= 1 && pathway <= design->pathway_count && design->pathways != nullptr &&
      design->pathways[pathway].count > 0) {
    path = &design->pathways[pathway];
  }
  const int count =
      path != nullptr ? std::min(path->count, kPathwayComponents) : design->component_count;
  // Zero marks "no candidate yet" and is also the result when the loop rejects every component.
  int earliest = 0;
  double earliest_z = 0;
  for (int k = 1; k <= count; ++k) {
    const int number = path != nullptr ? path->components[k - 1] : k;
    const Component* c = circuit_component(design, number);
    if (c == nullptr || c->electrode_type != 0) continue;
    if (c->type == kMark || is_run_marker(c->type) || c->type == kCircuitReference ||
        c->type == kVacant) {
      continue;
    }
    Box box{};
    component_extent(*c, 0, box);
    // With extents 5 to 10 and then 2 to 4, z = 7 returns the first here, while z = 0 lies in
    // neither and falls back to the second.
    if (z >= box.zmin && z <= box.zmax) return number;
    if (earliest == 0 || box.zmin < earliest_z) earliest = number, earliest_z = box.zmin;
  }
  return earliest;
}

}  // namespace dibx
