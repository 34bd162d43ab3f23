/*
 * Gathers the outlines of a design's components as self-contained shapes and measures their area.
 * collect_shapes walks the components by number, checks the box before asking for the outline,
 * then checks the points, so a number that is not finite is reported with its component before a
 * shape is stored. The box tests and outline_area depend only on their arguments.
 */
#include "export/layout_shapes.h"

#include <cmath>

#include "circuit/component.h"
#include "design/segment_polygon.h"
#include "geometry/outline.h"
#include "runtime/error.h"
#include "runtime/text.h"

namespace dibx {

bool is_marker_shape(int type) noexcept { return is_run_marker(type); }

bool finite_box(const Box& box) noexcept {
  return std::isfinite(box.xmin) && std::isfinite(box.xmax) && std::isfinite(box.zmin) &&
         std::isfinite(box.zmax);
}

bool finite_or_empty(const Box& box) noexcept {
  // The ends of an empty box may be infinite, so emptiness is tested apart from finiteness. A NaN
  // makes both comparisons false and is then caught by finite_box.
  const bool empty = box.xmin > box.xmax || box.zmin > box.zmax;  // false with a NaN
  return empty || finite_box(box);
}

std::vector<LayoutShape> collect_shapes(const Circuit& design, const Box& window) {
  std::vector<LayoutShape> shapes;
  for (int n = 1; n <= design.component_count; ++n) {
    const Component* c = circuit_component(&design, n);
    if (!c || c->type == kVacant) continue;
    Box box = empty_box();
    component_extent(*c, 1, box);
    if (!finite_or_empty(box)) raise_error(kShapeNotFinite, n);
    int count = 0;
    const PointXZ* points = nullptr;
    component_outline(*c, window, count, points);
    // Fewer than two points make no line to draw, so the component is passed over without an
    // error.
    if (count < 2 || !points) continue;
    for (int i = 0; i < count; ++i) {
      if (!std::isfinite(points[i].x) || !std::isfinite(points[i].z)) {
        raise_error(kShapeNotFinite, n);
        return shapes;
      }
    }
    // A segment that cannot be drawn (reported by resolution) would draw a sliver: no
    // picture or layout shows it.
    if (segment_drawing(*c) == SegmentDrawing::kNowhere) continue;
    const EndPoint& b = c->endpoints[kBegin];
    const EndPoint& e = c->endpoints[kEnd];
    // The range copies the points, so the shape does not depend on the outline's own storage.
    shapes.push_back({n,
                      c->type,
                      c->color,
                      c->mask_layer,
                      {points, points + count},
                      {b.x.value, b.z.value},
                      {e.x.value, e.z.value},
                      std::string(field_view(c->comp_name)),
                      c->electrode_type != 0});
  }
  return shapes;
}

double outline_area(const std::vector<PointXZ>& points) noexcept {
  // Layout axes: horizontal z, vertical x.
  double twice = 0.0;
  // Needs the closing repeat, as no edge is added from last to first. The unit square (z, x) =
  // (0,0), (1,0), (1,1), (0,1), (0,0) sums to 2, giving area +1.
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    twice += points[i].z * points[i + 1].x - points[i + 1].z * points[i].x;
  }
  return twice / 2.0;
}

}  // namespace dibx
