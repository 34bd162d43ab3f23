// The outlines of a design's components gathered for drawing and export.
#pragma once

#include <string>
#include <vector>

#include "circuit/circuit.h"
#include "geometry/extent.h"

namespace dibx {

// One component's closed outline, as the outline generator computes it inside the window
// (the last point repeats the first), with what drawing and export need of the component.
struct LayoutShape {
  int number;      // the component's number
  int type;        // ComponentType
  int color;       // palette index; -1 not set, -2 COLOR_NONE
  int mask_layer;  // the mask layer of the export
  std::vector<PointXZ> points;
  PointXZ begin{}, end{};  // the component's begin and end points
  std::string name;        // the component's comp_name
  bool electrode = false;  // a non-zero electrode_type
};

// Time monitors and simulation regions mark where the simulation looks and computes; they
// are no structure: drawn dashed and never exported to a mask.
bool is_marker_shape(int type) noexcept;

// The outlines of every component whose box meets `window`, in component order; a segment
// that cannot be drawn (SegmentDrawing::kNowhere, reported when the design was resolved) is
// left out. The design
// must be the geometry circuit (set_geometry_circuit) for its tapers and layer tables.
// Library errors propagate as raise_error reports them (call it under run_trapped); a
// component whose box or outline is not finite (an overflowing arc, a polygon point or scale
// beyond the number range) raises kShapeNotFinite rather than vanishing from the drawing.
std::vector<LayoutShape> collect_shapes(const Circuit& design, const Box& window);

// True for a box of finite numbers (false for the empty box, whose ends are infinite).
bool finite_box(const Box& box) noexcept;
// True for an empty box (xmin > xmax or zmin > zmax) and for a box of finite numbers.
bool finite_or_empty(const Box& box) noexcept;

// Format of the message for a component that cannot be drawn: its number.
inline constexpr char kShapeNotFinite[] =
    "component %d cannot be drawn: its coordinates are not finite.";

// The signed area of a closed outline (shoelace; positive when x, z turn anticlockwise with
// z to the right and x up).
double outline_area(const std::vector<PointXZ>& points) noexcept;

}  // namespace dibx
