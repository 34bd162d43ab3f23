#include "fdtd/layout_summary.h"

#include <algorithm>

#include "circuit/circuit.h"
#include "circuit/component.h"
#include "circuit/markers.h"

namespace dibx {
namespace {

// The vertical offset of a guide's centre from its y, in heights.
double vertical_offset(int structure) {
  switch (structure) {
    case 2:  // diffused: into the substrate
      return -0.5;
    case 3:  // rib/ridge
    case 4:  // multilayer
      return 0.5;
    default:
      return 0.0;
  }
}

double given_or(double value, double fallback) { return is_not_given(value) ? fallback : value; }

}  // namespace

LayoutSummary summarise_layout(const Circuit& design, double background, int structure) {
  LayoutSummary s;
  s.nmin = s.nmax = background;
  bool first = true;
  for (int i = 1; i <= design.component_count; ++i) {
    const Component* c = circuit_component(&design, i);
    if (!c) continue;
    const int type = component_effective_type(*c);
    if (type == kTimeMonitor || type == kSimulationRegion || type == kVacant) continue;
    ++s.components;
    const double bg = given_or(c->background_index.value, background);
    const int ends = type == kSegment ? 2 : 1;
    for (int e = 0; e < ends; ++e) {
      const EndPoint& p = c->endpoints[e];
      const double x = p.x.value, y = given_or(p.y.value, 0.0), z = p.z.value;
      const double w = std::max(given_or(p.width.value, 0.0), 0.0);
      const double h = std::max(given_or(p.height.value, 0.0), 0.0);
      const double delta = given_or(p.delta.value, 0.0);
      const double ylo = y + h * (vertical_offset(structure) - 0.5);
      if (first) {
        s.xmin = x - w / 2, s.xmax = x + w / 2, s.zmin = s.zmax = z;
        s.ymin = ylo, s.ymax = ylo + h;
        first = false;
      }
      s.xmin = std::min(s.xmin, x - w / 2), s.xmax = std::max(s.xmax, x + w / 2);
      s.zmin = std::min(s.zmin, z), s.zmax = std::max(s.zmax, z);
      s.ymin = std::min(s.ymin, ylo), s.ymax = std::max(s.ymax, ylo + h);
      s.nmin = std::min({s.nmin, bg, bg + delta});
      s.nmax = std::max({s.nmax, bg, bg + delta});
      s.width = std::max(s.width, w);
      s.height = std::max(s.height, h);
      if (given_or(p.alpha.value, 0.0) != 0) s.has_loss = 1;
      if (given_or(p.n2_index.value, 0.0) != 0) s.has_nonlinear = 1;
    }
  }
  return s;
}

}  // namespace dibx
