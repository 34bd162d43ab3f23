/*
 * Turns a design's components into outlines cut for a window, skipping vacant slots and outlines
 * of fewer than two points, and measures an outline's signed area.
 */
#include "tools/layout_shapes.h"

#include "circuit/component.h"
#include "geometry/outline.h"

namespace dibx::cli {

bool is_marker_shape(int type) noexcept {
  return type == kTimeMonitor || type == kSimulationRegion;
}

std::vector<LayoutShape> collect_shapes(const Circuit& design, const Box& window) {
  std::vector<LayoutShape> shapes;
  for (int n = 1; n <= design.component_count; ++n) {
    const Component* c = circuit_component(&design, n);
    if (!c || c->type == kVacant) continue;
    int count = 0;
    const PointXZ* points = nullptr;
    component_outline(*c, window, count, points);
    if (count < 2 || !points) continue;
    shapes.push_back({n, c->type, c->color, c->mask_layer, {points, points + count}});
  }
  return shapes;
}

double outline_area(const std::vector<PointXZ>& points) noexcept {
  // Layout axes: horizontal z, vertical x.
  double twice = 0.0;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    // Shoelace sum: the closing edge counts only when the first point is repeated at the end, and
    // running the points backwards flips the sign.
    twice += points[i].z * points[i + 1].x - points[i + 1].z * points[i].x;
  }
  return twice / 2.0;
}

}  // namespace dibx::cli
