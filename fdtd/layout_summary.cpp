/*
 * Condenses a design into a few figures: component count, index range, largest guide width and
 * height, vertical range, and flags for loss and nonlinearity. One pass counts the components that
 * are not run markers and samples the guides among them at their endpoints; the x and z ranges
 * then come from the extent of the whole circuit.
 */
#include "fdtd/layout_summary.h"

#include <algorithm>

#include "circuit/circuit.h"
#include "circuit/component.h"
#include "geometry/component_props.h"
#include "geometry/extent.h"
#include "runtime/markers.h"

namespace dibx {
namespace {

// The vertical offset of a guide's centre from its y, in heights.
double vertical_offset(int structure) {
  // With y = 0 and height 2, a diffused guide spans -2 to 0, a rib 0 to 2 and the default -1 to 1.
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

// Components that guide light: segments (also drawn as polygons), polygons and lenses.
bool is_guide(int type) { return type == kSegment || type == kPolygon || type == kLens; }

}  // namespace

LayoutSummary summarise_layout(const Circuit& design, double background, int structure) {
  LayoutSummary s;
  // Starting from the background keeps it inside the index range, even without guides.
  s.nmin = s.nmax = background;
  bool any_guide = false;
  for (int i = 1; i <= design.component_count; ++i) {
    const Component* c = circuit_component(&design, i);
    if (!c) continue;
    const int type = component_effective_type(*c);
    if (is_run_marker(type)) continue;
    ++s.components;
    if (!is_guide(type)) continue;
    const double bg = given_or(c->background_index.value, background);
    // A segment at both ends, other guides where they begin.
    const int ends = c->type == kSegment ? 2 : 1;
    for (int e = 0; e < ends; ++e) {
      const EndPoint& p = c->endpoints[e];
      const double z = p.z.value;
      const double w = std::max(horizontal_width(*c, z), 0.0);
      const double h = std::max(given_or(component_height(*c, z), 0.0), 0.0);
      const double delta = given_or(component_delta(*c, z), 0.0);
      const double ylo = component_y(*c, z) + h * (vertical_offset(structure) - 0.5);
      // The first guide sets the range outright; otherwise the initial values would be merged into
      // it.
      if (!any_guide) {
        s.ymin = ylo, s.ymax = ylo + h;
        any_guide = true;
      }
      s.ymin = std::min(s.ymin, ylo), s.ymax = std::max(s.ymax, ylo + h);
      // Both indices are compared because delta may be negative: 1.5 with -0.1 lowers nmin to 1.4.
      s.nmin = std::min({s.nmin, bg, bg + delta});
      s.nmax = std::max({s.nmax, bg, bg + delta});
      s.width = std::max(s.width, w);
      s.height = std::max(s.height, h);
      if (given_or(p.alpha.value, 0.0) != 0) s.has_loss = 1;
      if (given_or(p.n2_index.value, 0.0) != 0) s.has_nonlinear = 1;
    }
  }
  if (s.components > 0) {
    Box box;
    circuit_extent(design, box);
    s.xmin = box.xmin, s.xmax = box.xmax, s.zmin = box.zmin, s.zmax = box.zmax;
  }
  return s;
}

}  // namespace dibx
